/*
 * Finds, reads and evaluates compiled terminal descriptions. search_directories gives an ordered
 * list of places, find tries a terminal's name under them and hands what it reads to
 * Description::parse, and expand runs one capability string as a small stack program that produces
 * bytes. Malformed files and oversized expansions give no value instead of an error. No state
 * outlives a call: the stack, parameters and variables of expand start afresh each time.
 */
#include "report/terminfo.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "mirrel/debugrepr/utf8.hpp"
#include "platform/files.hpp"

namespace runner::terminfo {
namespace {

constexpr int legacy_magic = 0432;
constexpr int wide_numbers_magic = 01036;
// Compiled descriptions are a few kilobytes; anything past this is no description.
constexpr std::size_t largest_description = 1 << 20;

// Numbers in the file are little-endian 16-bit values.
int read_short(std::string_view bytes, std::size_t at) {
    const auto low = static_cast<unsigned char>(bytes[at]);
    const auto high = static_cast<unsigned char>(bytes[at + 1]);
    // The step through int16_t restores the sign: bytes FE FF make 0xFFFE, which becomes -2. parse
    // relies on negative values to spot bad counts and missing strings. The caller must ensure
    // that at + 1 is inside the bytes.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// The evaluation stack of a parameterised string; popping an empty stack gives 0, as terminal
// libraries do.
class Stack {
  public:
    void push(int value) {
        // A push onto a full stack is dropped, so a string that pushes endlessly cannot write past
        // the 32 values.
        if (size_ < values_.size()) values_[size_++] = value;
    }
    int pop() { return size_ > 0 ? values_[--size_] : 0; }

  private:
    std::array<int, 32> values_{};
    std::size_t size_ = 0;
};

// Skips past the end of the current %? branch: to the matching %e (when `to_else`) or %;,
// stepping over nested conditionals. Returns the position after the directive found.
std::size_t skip_branch(std::string_view format, std::size_t i, bool to_else) {
    // Counts the conditionals opened inside the skipped text. While it is above zero, a %e or %;
    // belongs to an inner conditional and must not end the skip.
    int depth = 0;
    while (i + 1 < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        const char directive = format[i + 1];
        // Step over both characters at once, so that the second % of a literal %% is not taken for
        // the start of another directive.
        i += 2;
        if (directive == '?') {
            ++depth;
        } else if (directive == ';') {
            if (depth == 0) return i;
            --depth;
        } else if (directive == 'e' && to_else && depth == 0) {
            return i;
        }
    }
    // An unclosed conditional skips the rest of the string, which ends the expansion normally.
    return format.size();
}

// Numbers in a parameterised string wrap, as the format defines them: a description may push any
// number and combine it with any other, so the arithmetic is done on unsigned values, whose
// conversion back is modular. Division by zero gives 0, as in terminal libraries, and so does the
// remainder of INT_MIN by -1; their quotient wraps to INT_MIN.
int wrapped(unsigned value) {
    return static_cast<int>(value);
}
int add(int a, int b) {
    return wrapped(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}
int subtract(int a, int b) {
    return wrapped(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}
int multiply(int a, int b) {
    return wrapped(static_cast<unsigned>(a) * static_cast<unsigned>(b));
}
int divide(int a, int b) {
    if (b == 0) return 0;
    // Dividing INT_MIN by -1 overflows a signed int, which is undefined and traps on some
    // processors; negating through unsigned values does not.
    if (b == -1) return subtract(0, a);
    return a / b;
}
int remainder(int a, int b) {
    return b == 0 || b == -1 ? 0 : a % b;
}

// After not_one, the position, stack and output are untouched, so the caller can drop the
// directive. too_wide ends the whole expansion. Only written moves the position and takes a value.
enum class Field { not_one, too_wide, written };

// A printf-like directive: %[:][flags][width][.precision](d|o|x|X|s|c), read from just past its
// '%'. A width or precision over largest_field is too wide: it is not formatted at all.
Field format_field(std::string_view format, std::size_t& i, Stack& stack, std::string& out) {
    std::size_t j = i;
    // The colon lets a field start with the flags - or +, which straight after the % would be read
    // by expand as arithmetic.
    if (j < format.size() && format[j] == ':') ++j;
    std::string spec = "%";
    while (j < format.size() &&
           std::string_view("-+# 0").find(format[j]) != std::string_view::npos) {
        spec += format[j++];
    }
    const auto read_count = [&] {
        std::size_t count = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
            // The count sticks at one past the limit, so a long run of digits cannot overflow and
            // is still seen as too wide. For 99999 it goes 9, 99, 999, 9999, then min(99999,
            // 10000) = 10000.
            count = std::min(count * 10 + static_cast<std::size_t>(format[j++] - '0'),
                             largest_field + 1);
        }
        return count;
    };
    const std::size_t width = read_count();
    std::optional<std::size_t> precision;
    if (j < format.size() && format[j] == '.') {
        ++j;
        precision = read_count();
    }
    if (j >= format.size() ||
        std::string_view("doxXsc").find(format[j]) == std::string_view::npos) {
        return Field::not_one;
    }
    // Checked before any formatting and before the pop, so a huge width costs nothing.
    if (width > largest_field || precision.value_or(0) > largest_field) return Field::too_wide;
    const char conversion = format[j];
    if (width > 0) spec += std::to_string(width);
    if (precision) spec += '.' + std::to_string(*precision);
    // The stack holds only ints, so passing one to a %s conversion would make snprintf read it as
    // a pointer.
    spec += conversion == 's' ? 'd' : conversion;  // no string parameters here

    const int value = stack.pop();
    // The first call only measures. The second may write its closing NUL at text.size(), where the
    // string already keeps its own.
    const int length = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length), '\0');
        std::snprintf(text.data(), text.size() + 1, spec.c_str(), value);
        out += text;
    }
    i = j + 1;
    return Field::written;
}

}  // namespace

// The layout is a 12-byte header of six 16-bit values, then names, flags, numbers, string offsets
// and the string table. Only the strings are kept; the other counts serve to find where they
// start. Bytes after the table are ignored.
std::optional<Description> Description::parse(std::string_view bytes) {
    if (bytes.size() < 12) return std::nullopt;
    const int magic = read_short(bytes, 0);
    if (magic != legacy_magic && magic != wide_numbers_magic) return std::nullopt;
    const std::size_t number_size = magic == wide_numbers_magic ? 4 : 2;
    const int names = read_short(bytes, 2), bools = read_short(bytes, 4),
              numbers = read_short(bytes, 6), strings = read_short(bytes, 8),
              table = read_short(bytes, 10);
    if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table < 0) return std::nullopt;

    std::size_t at = 12 + static_cast<std::size_t>(names) + static_cast<std::size_t>(bools);
    // With 20 bytes of names and 37 flags, the position is 12 + 20 + 37 = 69, so one padding byte
    // moves it to 70.
    if (at % 2 != 0) ++at;  // numbers start on an even byte
    at += static_cast<std::size_t>(numbers) * number_size;
    const std::size_t offsets = at;
    const std::size_t table_start = offsets + 2 * static_cast<std::size_t>(strings);
    // This one check also covers the offsets read below, since they lie before the table. The
    // counts are non-negative 16-bit values, so the sums cannot overflow.
    if (table_start + static_cast<std::size_t>(table) > bytes.size()) return std::nullopt;
    const std::string_view string_table =
        bytes.substr(table_start, static_cast<std::size_t>(table));

    Description description;
    description.strings_.resize(static_cast<std::size_t>(strings));
    for (std::size_t k = 0; k < description.strings_.size(); ++k) {
        const int offset = read_short(bytes, offsets + 2 * k);
        // The entry stays empty, so string_capability answers the same as for a position past the
        // end.
        if (offset < 0) continue;  // -1 absent, -2 cancelled
        const auto start = static_cast<std::size_t>(offset);
        const auto end = string_table.find('\0', start);
        // A string that starts outside the table or has no closing NUL rejects the whole
        // description, not just that capability.
        if (start >= string_table.size() || end == std::string_view::npos) return std::nullopt;
        description.strings_[k] = std::string(string_table.substr(start, end - start));
    }
    return description;
}

std::optional<std::string> Description::string_capability(std::size_t index) const {
    if (index >= strings_.size()) return std::nullopt;
    return strings_[index];
}

// The order matters because find returns the first description that parses. Directories may appear
// twice, as the usual ones do when the list has an empty entry; that only repeats a lookup.
std::vector<std::filesystem::path> search_directories(const EnvironmentSettings& environment,
                                                      char list_separator) {
    static constexpr std::array<const char*, 3> usual{"/etc/terminfo", "/lib/terminfo",
                                                      "/usr/share/terminfo"};
    std::vector<std::filesystem::path> directories;
    const auto add_usual = [&] {
        directories.insert(directories.end(), usual.begin(), usual.end());
    };
    const auto add = [&](std::string_view text) {
        // Text that cannot be made into a path is left out, and the search goes on with the
        // others.
        if (auto path = debugrepr::path_from_utf8(text)) directories.push_back(std::move(*path));
    };
    if (const auto& own = environment.terminfo; own && !own->empty()) add(*own);
    if (const auto& home = environment.home; home && !home->empty()) {
        if (auto path = debugrepr::path_from_utf8(*home))
            directories.push_back(*path / ".terminfo");
    }
    if (const auto& list = environment.terminfo_dirs; list && !list->empty()) {
        std::string_view rest = *list;
        // Runs once more than there are separators. With ':' as separator, "/a::/b" adds /a, the
        // usual directories, then /b; a trailing separator leaves a last empty entry, which adds
        // the usual ones as well.
        while (true) {
            const auto end = rest.find(list_separator);
            const std::string_view entry = rest.substr(0, end);
            if (entry.empty()) {
                add_usual();
            } else {
                add(entry);
            }
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    add_usual();
    return directories;
}

std::optional<Description> find(std::string_view term,
                                const std::vector<std::filesystem::path>& directories) {
    // The name becomes a path component below, so separators and dot names are refused; they could
    // lead out of the searched directories.
    if (term.empty() || term.find_first_of("/\\") != std::string_view::npos || term == "." ||
        term == "..") {
        return std::nullopt;
    }
    const auto name = debugrepr::path_from_utf8(term);
    if (!name) return std::nullopt;
    const auto first = static_cast<unsigned char>(term.front());
    // Two digits and the closing NUL; first is an unsigned char, so its value never needs a third
    // digit.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", first);
    std::vector<std::filesystem::path> buckets;
    // For "xterm" the buckets are "x" and "78", tried in that order in each directory. A first
    // byte of 0x80 or more is only part of a UTF-8 character, so it gets the hexadecimal bucket
    // alone.
    if (first < 0x80) buckets.emplace_back(std::string(1, static_cast<char>(first)));
    buckets.emplace_back(std::string(hex));
    for (const auto& directory : directories) {
        for (const auto& bucket : buckets) {
            if (const auto bytes =
                    read_regular_file(directory / bucket / *name, largest_description)) {
                // A file that does not parse does not end the search; the next bucket or directory
                // may hold a good one.
                if (auto description = Description::parse(*bytes)) return description;
            }
        }
    }
    return std::nullopt;
}

// Walks the string once from left to right: plain characters are copied, and a directive works on
// the stack, the variables or the output. Each case leaves in next the position after what it
// used.
std::optional<std::string> expand(std::string_view format, int first_parameter) {
    std::array<int, 9> parameters{first_parameter};
    std::array<int, 26> dynamic{}, fixed{};
    Stack stack;
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        // Each step adds at most one field, so the expansion stops soon after passing the limit.
        if (out.size() > largest_expansion) return std::nullopt;
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (i + 1 >= format.size()) break;  // a lone '%' at the end says nothing
        const char directive = format[i + 1];
        std::size_t next = i + 2;
        const auto binary = [&](auto operation) {
            // The right operand was pushed last, so it is popped first. With a first parameter of
            // 12, %p1%{8}%- pushes 12 and 8 and leaves 12 - 8 = 4; the other order would give -4.
            const int right = stack.pop();
            const int left = stack.pop();
            stack.push(operation(left, right));
        };
        switch (directive) {
            case '%':
                out += '%';
                break;
            case 'c': {
                // A terminal string cannot hold NUL: terminal libraries send 0x80 for it.
                const int c = stack.pop();
                out += c == 0 ? '\x80' : static_cast<char>(c);
                break;
            }
            case 'p':
                if (next < format.size() && format[next] >= '1' && format[next] <= '9') {
                    stack.push(parameters[static_cast<std::size_t>(format[next] - '1')]);
                    ++next;
                }
                break;
            case 'P':
            case 'g':
                if (next < format.size()) {
                    const char name = format[next++];
                    // Lower-case names pick a slot in dynamic, upper-case ones a slot in fixed.
                    // Any other name is consumed but leaves the stack alone. A variable read
                    // before it is set gives 0.
                    int* slot =
                        name >= 'a' && name <= 'z' ? &dynamic[static_cast<std::size_t>(name - 'a')]
                        : name >= 'A' && name <= 'Z' ? &fixed[static_cast<std::size_t>(name - 'A')]
                                                     : nullptr;
                    if (slot != nullptr) {
                        if (directive == 'P')
                            *slot = stack.pop();
                        else
                            stack.push(*slot);
                    }
                }
                break;
            case '\'':
                if (next + 1 < format.size()) {
                    stack.push(static_cast<unsigned char>(format[next]));
                    next += 2;  // the character and its closing quote
                }
                break;
            case '{': {
                // Unsigned, so a constant with too many digits wraps instead of overflowing.
                unsigned value = 0;
                while (next < format.size() && format[next] >= '0' && format[next] <= '9') {
                    value = value * 10 + static_cast<unsigned>(format[next++] - '0');
                }
                if (next < format.size() && format[next] == '}') ++next;
                stack.push(wrapped(value));
                break;
            }
            case 'l':  // the length of a string parameter: there are none here
                // Swaps the value for 0, so the stack keeps the depth that later directives
                // expect.
                stack.pop(), stack.push(0);
                break;
            case '+':
                binary(add);
                break;
            case '-':
                binary(subtract);
                break;
            case '*':
                binary(multiply);
                break;
            case '/':
                binary(divide);
                break;
            case 'm':
                binary(remainder);
                break;
            case '&':
                binary([](int a, int b) { return a & b; });
                break;
            case '|':
                binary([](int a, int b) { return a | b; });
                break;
            case '^':
                binary([](int a, int b) { return a ^ b; });
                break;
            case '=':
                binary([](int a, int b) { return a == b ? 1 : 0; });
                break;
            case '<':
                binary([](int a, int b) { return a < b ? 1 : 0; });
                break;
            case '>':
                binary([](int a, int b) { return a > b ? 1 : 0; });
                break;
            case 'A':
                binary([](int a, int b) { return a && b ? 1 : 0; });
                break;
            case 'O':
                binary([](int a, int b) { return a || b ? 1 : 0; });
                break;
            case '!':
                stack.push(stack.pop() == 0 ? 1 : 0);
                break;
            case '~':
                stack.push(~stack.pop());
                break;
            case 'i':
                // Changes the parameters themselves, so only a %p1 or %p2 that comes later sees
                // the higher value.
                parameters[0] = add(parameters[0], 1);
                parameters[1] = add(parameters[1], 1);
                break;
            case '?':
            // These only mark where a conditional begins and ends; the jumps are made by %t and
            // %e.
            case ';':
                break;
            case 't':
                // On zero, go on after the matching %e, or after %; when there is no else part. In
                // %?%p1%{8}%<%t3%p1%d%e9%;m, a first parameter of 1 gives 1 < 8, so the text
                // continues with "31"; a parameter of 9 gives 0 and jumps to the "9".
                if (stack.pop() == 0) next = skip_branch(format, next, true);
                break;
            case 'e':
                // Reached only by running to the end of a taken branch, so the else part is
                // skipped: the example above then goes on at "m" and yields "31m".
                next = skip_branch(format, next, false);
                break;
            default: {
                // Starts just past the %, not at next, because the directive character is already
                // part of the field, such as the 2 of %2d.
                std::size_t at = i + 1;
                // An unknown directive is dropped, as terminal libraries do.
                switch (format_field(format, at, stack, out)) {
                    case Field::written:
                        next = at;
                        break;
                    case Field::too_wide:
                        return std::nullopt;
                    case Field::not_one:
                        break;
                }
                break;
            }
        }
        i = next;
    }
    // The check in the loop runs before a step, so the output of the last step still has to be
    // measured here.
    if (out.size() > largest_expansion) return std::nullopt;
    return out;
}

}  // namespace runner::terminfo
