/*
 * Turns a `ChildOutcome` into one record of bytes and back. Both directions share the field
 * layout: `field` writes one field, `Fields::next` takes one off the front, and the decoder
 * assigns values by key. Decoding succeeds only on reaching the end field with nothing behind it;
 * a malformed field or number gives an empty result.
 */
#include "invoke/child_outcome.hpp"

#include <charconv>
#include <cstdint>

namespace runner {
namespace {

// A record is a run of fields "KEY LENGTH:BYTES\n", ending with the field "end". Lengths make any
// byte safe in a message; the end field tells a whole record from a cut one.
void field(std::string& out, std::string_view key, std::string_view value) {
    // For example key "message" with value "hi" is written as "message 2:hi" and a newline; the
    // length counts bytes of the value alone.
    out.append(key).append(" ").append(std::to_string(value.size())).append(":");
    out.append(value).append("\n");
}

// Walks over the bytes without copying, so keys and values are views that stay valid only as long
// as the buffer given to the constructor.
class Fields {
  public:
    explicit Fields(std::string_view bytes) : rest_(bytes) {}

    // The next field, or nothing when the bytes do not hold one.
    bool next(std::string_view& key, std::string_view& value) {
        const std::size_t space = rest_.find(' ');
        if (space == std::string_view::npos) return false;
        key = rest_.substr(0, space);
        const char* digits = rest_.data() + space + 1;
        const char* end = rest_.data() + rest_.size();
        std::size_t length = 0;
        const auto parsed = std::from_chars(digits, end, length);
        // The test for the end comes before the dereference, because a length cut off after its
        // digits leaves `parsed.ptr` at the end of the buffer.
        if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ':') return false;
        const std::size_t start = static_cast<std::size_t>(parsed.ptr + 1 - rest_.data());
        // One byte more than the value is required, for the closing newline; `start` is at most
        // the size here, so the subtraction cannot wrap.
        if (rest_.size() - start < length + 1 || rest_[start + length] != '\n') return false;
        value = rest_.substr(start, length);
        rest_.remove_prefix(start + length + 1);
        return true;
    }
    bool empty() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

// The whole text must be a number that fits the type: "12x", an empty text and an out-of-range
// value are all refused.
template <class Number>
bool read_number(std::string_view text, Number& into) {
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), into);
    return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size();
}

}  // namespace

std::string encode_child_outcome(const ChildOutcome& outcome) {
    std::string out;
    field(out, "elapsed_ns", std::to_string(outcome.elapsed.count()));
    if (const auto& failure = outcome.failure) {
        field(out, "message", failure->message);
        // A flag is carried by the field's presence, so its value is empty and the decoder does
        // not look at it.
        if (failure->returned) field(out, "returned", "");
        // Line and column mean something only with a file, so they are left out without one and
        // decode to 0.
        if (failure->file) {
            field(out, "file", *failure->file);
            field(out, "line", std::to_string(failure->line));
            field(out, "column", std::to_string(failure->column));
        }
        field(out, "thread", std::to_string(failure->thread_id));
        if (failure->trace) field(out, "trace", *failure->trace);
    }
    field(out, "end", "");
    return out;
}

std::optional<ChildOutcome> decode_child_outcome(std::string_view bytes) {
    ChildOutcome outcome;
    Fields fields(bytes);
    std::string_view key, value;
    // The failure is created by the first field that belongs to one. A record with only
    // "elapsed_ns" and "end" therefore decodes to an outcome without a failure, and the order of
    // the fields does not matter.
    auto failure = [&]() -> ChildFailure& {
        if (!outcome.failure) outcome.failure.emplace();
        return *outcome.failure;
    };
    while (fields.next(key, value)) {
        if (key == "end") {
            if (!fields.empty()) return std::nullopt;
            return outcome;
        }
        // Stays true for a key that matches no branch, so unknown fields are skipped rather than
        // refused.
        bool ok = true;
        if (key == "elapsed_ns") {
            std::int64_t count = 0;
            ok = read_number(value, count);
            outcome.elapsed = std::chrono::nanoseconds(count);
        } else if (key == "message") {
            failure().message = value;
        } else if (key == "returned") {
            failure().returned = true;
        } else if (key == "file") {
            failure().file = std::string(value);
        } else if (key == "line") {
            ok = read_number(value, failure().line);
        } else if (key == "column") {
            ok = read_number(value, failure().column);
        } else if (key == "thread") {
            ok = read_number(value, failure().thread_id);
        } else if (key == "trace") {
            failure().trace = std::string(value);
        }
        if (!ok) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace runner
