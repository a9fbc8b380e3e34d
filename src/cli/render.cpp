/*
 * Produces the debug text of commands, the Cli and parse errors, leaving the record inside a
 * variant to the engine and spelling out the other two by hand.
 */
#include "mirrel/debugrepr/render.hpp"
#include "mirrel/cli/cli.hpp"
#include "record_engine.hpp"

namespace mirrel {

std::string debug_repr(const Commands& command) {
    return std::visit([](const auto& record) { return engine::render(record); }, command);
}

// A record's subcommand field of this type reaches this overload through engine::render_field.
std::string debug_repr(const LiveCommands& command) {
    return std::visit([](const auto& record) { return engine::render(record); }, command);
}

std::string debug_repr(const Cli& cli) {
    return "Cli { command: " + debugrepr::render(cli.command) + " }";
}

// The member list is written out, so a new member of the error stays invisible until it is added
// here.
std::string debug_repr(const CommandParseError& error) {
    return "CommandParseError { kind: " + std::string(argparse::kind_name(error.kind)) +
           ", message: " + debugrepr::quote(error.message) +
           ", command: " + debugrepr::quote(error.command_path) +
           ", usage: " + debugrepr::quote(error.usage) +
           ", tips: " + debugrepr::render(error.tips) + " }";
}

}  // namespace mirrel
