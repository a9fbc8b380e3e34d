#include <algorithm>
#include <array>
#include <vector>

#include "argparse/format.hpp"
#include "argparse/parse.hpp"
#include "mirrel/cli.hpp"
#include "record_engine.hpp"

namespace mirrel {
namespace {

constexpr std::string_view program_name = "mirrel";
constexpr std::string_view program_version = "1.9.1";
constexpr std::string_view program_about = "Carrier mirrel messaging for Claude Code";
constexpr std::array<argparse::Group, 1> root_groups{argparse::Group{.id = "Cli"}};

template <std::size_t... I>
constexpr auto known_words(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{
        std::variant_alternative_t<I, Commands::variant>::info.word...};
}

constexpr auto known_subcommands =
    known_words(std::make_index_sequence<std::variant_size_v<Commands::variant>>{});

CommandParseError as_parse_error(argparse::Error error) {
    CommandParseError out;
    static_cast<argparse::Error&>(out) = std::move(error);
    return out;
}

}  // namespace

namespace engine {

CommandParseError extraction_error(argparse::ErrorKind kind, std::string message) {
    CommandParseError error;
    error.kind = kind;
    error.message = std::move(message);
    return error;
}

}  // namespace engine

CliCommand::CliCommand() {
    engine::declare_all<LiveCommands>(live_commands_, {});
    engine::declare_all<Commands>(commands_, live_commands_);
    root_ = argparse::Command{
        .name = program_name,
        .about = program_about,
        .version = program_version,
        .groups = root_groups,
        .subcommands = commands_,
        .help_when_empty = true,
    };
}

CliCommand build_cli_command() { return CliCommand(); }

bool is_known_subcommand(std::string_view name) {
    return std::find(known_subcommands.begin(), known_subcommands.end(), name) !=
           known_subcommands.end();
}

std::variant<Commands, CommandParseError> commands_from_matches(argparse::Matches& matches) {
    return engine::extract_variant<Commands>(matches);
}

std::variant<LiveCommands, CommandParseError> live_commands_from_matches(argparse::Matches& matches) {
    return engine::extract_variant<LiveCommands>(matches);
}

std::variant<Cli, CommandParseError> cli_from_matches(argparse::Matches& matches) {
    const auto name = matches.subcommand_name();
    if (!name || !is_known_subcommand(*name)) return Cli{};
    auto command = commands_from_matches(matches);
    if (auto* error = std::get_if<CommandParseError>(&command)) return std::move(*error);
    return Cli{std::move(std::get<Commands>(command))};
}

CommandParseError attach_root_context(CommandParseError error) {
    const CliCommand grammar = build_cli_command();
    const argparse::Command* path[] = {&grammar.root()};
    return as_parse_error(argparse::error_for(grammar.root(), path, error.kind, std::move(error.message)));
}

ParseResult parse_from_args(std::span<const std::string> args) {
    const CliCommand grammar = build_cli_command();
    auto matched = argparse::match(grammar.root(), args);
    if (auto* error = std::get_if<argparse::Error>(&matched)) return as_parse_error(std::move(*error));
    auto cli = cli_from_matches(std::get<argparse::Matches>(matched));
    if (auto* error = std::get_if<CommandParseError>(&cli)) return attach_root_context(std::move(*error));
    return std::move(std::get<Cli>(cli));
}

ParseResult parse_from_args(std::initializer_list<std::string_view> args) {
    const std::vector<std::string> words(args.begin(), args.end());
    return parse_from_args(std::span<const std::string>(words));
}

std::string render(const CommandParseError& error) { return argparse::render(error); }

}  // namespace mirrel
