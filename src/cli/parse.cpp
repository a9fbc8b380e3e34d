/*
 * Turns command-line words into a Cli or a CommandParseError. parse_from_args builds the grammar,
 * matches the words against it and returns help, version and parser errors as reports; otherwise
 * the matches go to cli_from_matches, where the record engine fills the chosen record. Extraction
 * errors start with just a kind and a message, so they are laid out again for the root command
 * before they are returned. The other overloads convert their arguments to string views and share
 * that one path.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "mirrel/argparse/format.hpp"
#include "mirrel/argparse/parse.hpp"
#include "mirrel/cli/cli.hpp"
#include "mirrel_version.hpp"  // made by the build from VERSION
#include "record_engine.hpp"

namespace mirrel {
namespace {

constexpr std::string_view program_name = "mirrel";
constexpr std::string_view program_version = MIRREL_VERSION;
constexpr std::string_view program_about = "Carrier mirrel messaging for Claude Code";
constexpr std::array<argparse::Group, 1> root_groups{argparse::Group{.id = "Cli"}};

// Collects info.word from the alternatives of Commands, so the table follows the variant and needs
// no second list. Aliases are not collected.
template <std::size_t... I>
constexpr auto known_words(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{
        std::variant_alternative_t<I, Commands::variant>::info.word...};
}

constexpr auto known_subcommands =
    known_words(std::make_index_sequence<std::variant_size_v<Commands::variant>>{});

// CommandParseError derives from ErrorReport, so moving through the base reference fills the
// inherited part in one step.
CommandParseError as_parse_error(argparse::ErrorReport report) {
    CommandParseError out;
    static_cast<argparse::ErrorReport&>(out) = std::move(report);
    return out;
}

// An extraction error laid out for the root command of `grammar`.
CommandParseError with_root_context(const CliCommand& grammar, CommandParseError error) {
    // The path holds the root alone, so the usage shown is the root's even when the failing field
    // belongs to a subcommand.
    const argparse::Command* path[] = {&grammar.root()};
    return as_parse_error(
        argparse::report_for(grammar.root(), path, error.kind, std::move(error.message)));
}

// Vectors up to this long are viewed from the stack; longer ones from one allocation.
constexpr std::size_t short_vector = 32;

}  // namespace

namespace engine {

// Fills in kind and message; command_path, usage and tips stay at their defaults until
// with_root_context() builds the full report.
CommandParseError extraction_error(argparse::ErrorKind kind, std::string message) {
    CommandParseError error;
    error.kind = kind;
    error.message = std::move(message);
    return error;
}

}  // namespace engine

CliCommand::CliCommand() {
    // Runs first so that the live commands are complete when the next line passes them on as the
    // nested group. They get an empty span because they have no nested group of their own.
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

CliCommand build_cli_command() {
    // Returning a temporary builds the object directly in the caller's storage, with no copy or
    // move of the command tables.
    return CliCommand();
}

// Compares exactly, case included, and does not consult aliases.
bool is_known_subcommand(std::string_view name) {
    return std::find(known_subcommands.begin(), known_subcommands.end(), name) !=
           known_subcommands.end();
}

std::variant<Commands, CommandParseError> commands_from_matches(argparse::Matches& matches) {
    return engine::extract_variant<Commands>(matches);
}

std::variant<LiveCommands, CommandParseError> live_commands_from_matches(
    argparse::Matches& matches) {
    return engine::extract_variant<LiveCommands>(matches);
}

std::variant<Cli, CommandParseError> cli_from_matches(argparse::Matches& matches) {
    const auto name = matches.subcommand_name();
    // A missing or unlisted name gives a default Cli, not an error. Testing it here keeps such
    // names from reaching select_variant(), which would answer with invalid_subcommand.
    if (!name || !is_known_subcommand(*name)) return Cli{};
    auto command = commands_from_matches(matches);
    // The error lives inside the variant, so without std::move the return would copy it.
    if (auto* error = std::get_if<CommandParseError>(&command)) return std::move(*error);
    return Cli{std::move(std::get<Commands>(command))};
}

// Suits errors from the *_from_matches functions, at the cost of building a whole grammar for the
// layout.
CommandParseError attach_root_context(CommandParseError error) {
    return with_root_context(build_cli_command(), std::move(error));
}

ParseResult parse_from_args(std::span<const std::string_view> args) {
    const CliCommand grammar = build_cli_command();
    auto matched = argparse::match(grammar.root(), args);
    // Help and version requests are failures of the parse too: the caller decides what to print.
    if (const auto* help = std::get_if<argparse::HelpRequest>(&matched)) {
        return as_parse_error(argparse::report(*help));
    }
    if (const auto* version = std::get_if<argparse::VersionRequest>(&matched)) {
        return as_parse_error(argparse::report(*version));
    }
    if (const auto* error = std::get_if<argparse::Error>(&matched))
        return as_parse_error(argparse::report(*error));
    // The three checks above must cover every other alternative of the match result, because
    // std::get throws when the variant holds something else.
    auto cli = cli_from_matches(std::get<argparse::Matches>(matched));
    // The grammar built for matching gives the root context; no second one is built.
    if (auto* error = std::get_if<CommandParseError>(&cli))
        return with_root_context(grammar, std::move(*error));
    return std::move(std::get<Cli>(cli));
}

ParseResult parse_from_args(std::span<const std::string> args) {
    // The limit is inclusive: 32 arguments use the array, 33 allocate.
    if (args.size() <= short_vector) {
        std::array<std::string_view, short_vector> views;
        std::copy(args.begin(), args.end(), views.begin());
        // The span stops at args.size(); passing the whole array would add empty words after the
        // real ones.
        return parse_from_args(std::span<const std::string_view>(views.data(), args.size()));
    }
    const std::vector<std::string_view> views(args.begin(), args.end());
    return parse_from_args(std::span<const std::string_view>(views));
}

ParseResult parse_from_args(std::initializer_list<std::string_view> args) {
    return parse_from_args(std::span<const std::string_view>(args.begin(), args.size()));
}

std::string render(const CommandParseError& error) {
    return argparse::render(error);
}

}  // namespace mirrel
