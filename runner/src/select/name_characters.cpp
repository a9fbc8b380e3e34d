#include "select/name_characters.hpp"

#include <optional>
#include <string_view>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"

namespace runner {
namespace {

// What is wrong with a name's characters: the first fault found, read from the start.
std::optional<std::string_view> fault_of(std::string_view name) {
    while (!name.empty()) {
        const debugrepr::Utf8Char c = debugrepr::first_utf8_char(name);
        if (!c.valid) return "is not valid UTF-8";
        switch (c.value) {
            case U'\n':
            case U'\r':
            case U'\v':
            case U'\f':
            case 0x85:    // next line
            case 0x2028:  // line separator
            case 0x2029:  // paragraph separator
                return "holds a line break";
            default:
                break;
        }
        // C1 controls too: a terminal may take U+009B for the start of a control sequence.
        if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F)) {
            return "holds a control character";
        }
        name.remove_prefix(c.size);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> name_character_problems(Registry registry) {
    std::vector<std::string> problems;
    for (const TestDescriptor* test : registry) {
        const std::optional<std::string_view> fault = fault_of(test->name);
        if (!fault) continue;
        problems.push_back("the test name `" + debugrepr::escape_for_message(test->name) + "` " +
                           std::string(*fault) + ": " +
                           debugrepr::escape_for_message(test->source_file) + ":" +
                           std::to_string(test->start_line));
    }
    return problems;
}

}  // namespace runner
