/*
 * Parses an argument vector for a case and fails at the caller's location, not here, when no
 * command comes out.
 */
#include "case_support.hpp"

namespace cases {

Commands parsed_command(std::initializer_list<std::string_view> args,
                        runner::SourceLocation location) {
    mirrel::ParseResult result = mirrel::parse_from_args(args);
    if (const auto* error = std::get_if<mirrel::CommandParseError>(&result)) {
        runner::fail(
            "expected the parse to give a value but it gave an error: " + debug_repr(*error),
            location);
    }
    std::optional<Commands>& command = std::get<mirrel::Cli>(result).command;
    if (!command) runner::fail("expected a command to be present but it was absent", location);
    // Moves out of the local `result`, so the caller owns the command.
    return std::move(*command);
}

}  // namespace cases
