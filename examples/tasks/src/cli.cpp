/*
 * Declares the grammar of the command line as constant tables and turns an argument list into an
 * Invocation or an ErrorReport. The words are matched against the root command; help, version and
 * error outcomes return early as reports, so the code after them deals with a successful match.
 */
#include "cli.hpp"

#include <string_view>

#include "mirrel/argparse/command.hpp"
#include "mirrel/argparse/format.hpp"
#include "mirrel/argparse/matches.hpp"
#include "mirrel/argparse/parse.hpp"

namespace tasks {
namespace {

using argparse::Action;
using argparse::Arg;
using argparse::Command;
using argparse::ValueKind;

// The first argument has neither a long nor a short name, so it is given by position, as in "run
// greet".
constexpr Arg run_args[] = {
    {.id = "name", .value_name = "NAME", .required = true, .help = "The task to run"},
    {.id = "times",
     .long_name = "times",
     .short_name = 'n',
     .value_name = "N",
     .kind = ValueKind::u32,
     .default_value = "1",
     .help = "How many times to run it"},
};
constexpr Command subcommands[] = {
    {.name = "run", .about = "Run a task", .args = run_args},
    {.name = "list", .about = "List the tasks"},
};
constexpr Arg root_args[] = {
    {.id = "verbose",
     .long_name = "verbose",
     .short_name = 'v',
     .kind = ValueKind::flag,
     .action = Action::set_true,
     .help = "Say what is being done"},
};
constexpr Command root{.name = "tasks",
                       .about = "Run small named tasks",
                       .version = "0.1.0",
                       .args = root_args,
                       .subcommands = subcommands,
                       .subcommand_required = true};

}  // namespace

std::variant<Invocation, argparse::ErrorReport> parse_command_line(
    const std::vector<std::string>& args) {
    // The matches view the words; both live until the invocation is built.
    const std::vector<std::string_view> words(args.begin(), args.end());
    argparse::MatchResult result = argparse::match(root, words);
    if (auto* help = std::get_if<argparse::HelpRequest>(&result)) return argparse::report(*help);
    if (auto* version = std::get_if<argparse::VersionRequest>(&result)) {
        return argparse::report(*version);
    }
    if (auto* error = std::get_if<argparse::Error>(&result)) return argparse::report(*error);
    auto& matches = std::get<argparse::Matches>(result);

    Invocation invocation;
    invocation.verbose = matches.take_one<bool>("verbose").value_or(false);
    // Dereferenced without a test because subcommand_required in the root command makes a line
    // without a subcommand an error, which has already returned.
    auto [name, sub] = *matches.take_subcommand();
    if (name == "run") {
        // The name is a required argument, so it is present here. It is copied into a std::string
        // because the view points into the caller's args, which the invocation may outlive.
        invocation.command = Run{std::string(*sub.take_one<std::string_view>("name")),
                                 sub.take_one<std::uint32_t>("times").value_or(1)};
    } else {
        // The table has no subcommand besides run and list; a third one would need its own branch,
        // or it would be taken for list.
        invocation.command = List{};
    }
    return invocation;
}

std::string describe(const argparse::ErrorReport& error) {
    return argparse::render(error);
}

}  // namespace tasks
