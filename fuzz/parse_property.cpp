/*
 * Parses one argument vector twice and reports the first broken promise as text, with the quoted
 * arguments. The first result is checked for its content; the second is only compared with it, so
 * state carried over between parses can show as a difference. A vector the grammar rejects is a
 * normal outcome, and its error is checked like any other result.
 */
#include "parse_property.hpp"

#include <span>
#include <string_view>
#include <variant>

#include "mirrel/cli/cli.hpp"
#include "mirrel/debugrepr/debug_text.hpp"

namespace fuzzing {
namespace {

bool is_single_line(std::string_view text) {
    return text.find_first_of("\n\r") == std::string_view::npos;
}

std::string describe(const std::vector<std::string>& args) {
    std::string out = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ", ";
        out += debugrepr::quote(args[i]);
    }
    return out + "]";
}

std::optional<std::string> violation_of(const mirrel::ParseResult& result) {
    if (const auto* cli = std::get_if<mirrel::Cli>(&result)) {
        if (!cli->command) return "the parse gave a Cli without a command";
        const std::string rendering = mirrel::debug_repr(*cli->command);
        if (!is_single_line(rendering)) return "the command renders on several lines: " + rendering;
        return std::nullopt;
    }
    // std::get throws when the result holds another type, so this relies on a ParseResult being
    // either a Cli or a CommandParseError. A further alternative needs its own branch above.
    const auto& error = std::get<mirrel::CommandParseError>(result);
    const std::string rendering = mirrel::debug_repr(error);
    if (!is_single_line(rendering)) return "the error renders on several lines: " + rendering;
    if (mirrel::render(error).empty()) return "the error renders as empty text: " + rendering;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_property_violation(const std::vector<std::string>& args) {
    const std::span<const std::string> words(args);
    const mirrel::ParseResult first = mirrel::parse_from_args(words);
    if (auto violation = violation_of(first)) return *violation + "\n  for " + describe(args);

    const mirrel::ParseResult second = mirrel::parse_from_args(words);
    if (!(first == second)) return "two parses of the same vector differ for " + describe(args);
    return std::nullopt;
}

}  // namespace fuzzing
