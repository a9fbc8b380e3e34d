#include "report/terminfo.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "mirrel/debugrepr/utf8.hpp"

namespace runner::terminfo {
namespace {

constexpr int legacy_magic = 0432;
constexpr int wide_numbers_magic = 01036;
constexpr std::size_t largest_description = 1 << 20;

// Numbers in the file are little-endian 16-bit values.
int read_short(std::string_view bytes, std::size_t at) {
    const auto low = static_cast<unsigned char>(bytes[at]);
    const auto high = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > largest_description) return std::nullopt;
    }
    return bytes;
}

// The evaluation stack of a parameterised string; popping an empty stack gives 0, as terminal
// libraries do.
class Stack {
  public:
    void push(int value) {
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
    int depth = 0;
    while (i + 1 < format.size()) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        const char directive = format[i + 1];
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
    return format.size();
}

// A printf-like directive: %[:][flags][width][.precision](d|o|x|X|s|c).
bool format_number(std::string_view format, std::size_t& i, Stack& stack, std::string& out) {
    std::size_t j = i;
    if (j < format.size() && format[j] == ':') ++j;
    std::string printf_format = "%";
    while (j < format.size() && std::string_view("-+# 0123456789.").find(format[j]) != std::string_view::npos) {
        printf_format += format[j++];
    }
    if (j >= format.size() || std::string_view("doxXsc").find(format[j]) == std::string_view::npos) {
        return false;
    }
    const char conversion = format[j];
    printf_format += conversion == 's' ? 'd' : conversion;
    char buffer[64];
    const int written = std::snprintf(buffer, sizeof buffer, printf_format.c_str(), stack.pop());
    if (written > 0) out.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof buffer - 1));
    i = j + 1;
    return true;
}

}  // namespace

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
    if (at % 2 != 0) ++at;  // numbers start on an even byte
    at += static_cast<std::size_t>(numbers) * number_size;
    const std::size_t offsets = at;
    const std::size_t table_start = offsets + 2 * static_cast<std::size_t>(strings);
    if (table_start + static_cast<std::size_t>(table) > bytes.size()) return std::nullopt;
    const std::string_view string_table = bytes.substr(table_start, static_cast<std::size_t>(table));

    Description description;
    description.strings_.resize(static_cast<std::size_t>(strings));
    for (std::size_t k = 0; k < description.strings_.size(); ++k) {
        const int offset = read_short(bytes, offsets + 2 * k);
        if (offset < 0) continue;  // -1 absent, -2 cancelled
        const auto start = static_cast<std::size_t>(offset);
        const auto end = string_table.find('\0', start);
        if (start >= string_table.size() || end == std::string_view::npos) return std::nullopt;
        description.strings_[k] = std::string(string_table.substr(start, end - start));
    }
    return description;
}

std::optional<std::string> Description::string_capability(std::size_t index) const {
    if (index >= strings_.size()) return std::nullopt;
    return strings_[index];
}

std::vector<std::filesystem::path> search_directories(const Environment& env, char list_separator) {
    static constexpr std::array<const char*, 3> usual{"/etc/terminfo", "/lib/terminfo",
                                                      "/usr/share/terminfo"};
    std::vector<std::filesystem::path> directories;
    const auto add_usual = [&] { directories.insert(directories.end(), usual.begin(), usual.end()); };
    const auto add = [&](std::string_view text) {
        if (auto path = debugrepr::path_from_utf8(text)) directories.push_back(std::move(*path));
    };
    if (const auto own = env("TERMINFO"); own && !own->empty()) add(*own);
    if (const auto home = env("HOME"); home && !home->empty()) {
        if (auto path = debugrepr::path_from_utf8(*home)) directories.push_back(*path / ".terminfo");
    }
    if (const auto list = env("TERMINFO_DIRS"); list && !list->empty()) {
        std::string_view rest = *list;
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
    if (term.empty() || term.find_first_of("/\\") != std::string_view::npos || term == "." ||
        term == "..") {
        return std::nullopt;
    }
    const auto name = debugrepr::path_from_utf8(term);
    if (!name) return std::nullopt;
    const auto first = static_cast<unsigned char>(term.front());
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", first);
    std::vector<std::filesystem::path> buckets;
    if (first < 0x80) buckets.emplace_back(std::string(1, static_cast<char>(first)));
    buckets.emplace_back(std::string(hex));
    for (const auto& directory : directories) {
        for (const auto& bucket : buckets) {
            if (const auto bytes = read_file(directory / bucket / *name)) {
                if (auto description = Description::parse(*bytes)) return description;
            }
        }
    }
    return std::nullopt;
}

std::string expand(std::string_view format, int first_parameter) {
    std::array<int, 9> parameters{first_parameter};
    std::array<int, 26> dynamic{}, fixed{};
    Stack stack;
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        if (i + 1 >= format.size()) break;  // a lone '%' at the end says nothing
        const char directive = format[i + 1];
        std::size_t next = i + 2;
        const auto binary = [&](auto operation) {
            const int right = stack.pop();
            const int left = stack.pop();
            stack.push(operation(left, right));
        };
        switch (directive) {
            case '%': out += '%'; break;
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
                    int* slot = name >= 'a' && name <= 'z'   ? &dynamic[static_cast<std::size_t>(name - 'a')]
                                : name >= 'A' && name <= 'Z' ? &fixed[static_cast<std::size_t>(name - 'A')]
                                                             : nullptr;
                    if (slot != nullptr) {
                        if (directive == 'P') *slot = stack.pop();
                        else stack.push(*slot);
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
                int value = 0;
                while (next < format.size() && format[next] >= '0' && format[next] <= '9') {
                    value = value * 10 + (format[next++] - '0');
                }
                if (next < format.size() && format[next] == '}') ++next;
                stack.push(value);
                break;
            }
            case 'l': stack.pop(), stack.push(0); break;  // no string parameters here
            case '+': binary([](int a, int b) { return a + b; }); break;
            case '-': binary([](int a, int b) { return a - b; }); break;
            case '*': binary([](int a, int b) { return a * b; }); break;
            case '/': binary([](int a, int b) { return b != 0 ? a / b : 0; }); break;
            case 'm': binary([](int a, int b) { return b != 0 ? a % b : 0; }); break;
            case '&': binary([](int a, int b) { return a & b; }); break;
            case '|': binary([](int a, int b) { return a | b; }); break;
            case '^': binary([](int a, int b) { return a ^ b; }); break;
            case '=': binary([](int a, int b) { return a == b ? 1 : 0; }); break;
            case '<': binary([](int a, int b) { return a < b ? 1 : 0; }); break;
            case '>': binary([](int a, int b) { return a > b ? 1 : 0; }); break;
            case 'A': binary([](int a, int b) { return a && b ? 1 : 0; }); break;
            case 'O': binary([](int a, int b) { return a || b ? 1 : 0; }); break;
            case '!': stack.push(stack.pop() == 0 ? 1 : 0); break;
            case '~': stack.push(~stack.pop()); break;
            case 'i': ++parameters[0]; ++parameters[1]; break;
            case '?': case ';': break;
            case 't':
                if (stack.pop() == 0) next = skip_branch(format, next, true);
                break;
            case 'e': next = skip_branch(format, next, false); break;
            default: {
                std::size_t at = i + 1;
                // An unknown directive is dropped, as terminal libraries do.
                if (format_number(format, at, stack, out)) next = at;
                break;
            }
        }
        i = next;
    }
    return out;
}

}  // namespace runner::terminfo
