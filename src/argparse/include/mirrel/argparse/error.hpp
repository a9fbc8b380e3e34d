#pragma once

// What can end a match besides its matches: a help request, a version request or an error. Each
// carries facts only (the command path, the argument, the word); the text a person reads is laid
// out by the formatter (format.hpp), and only when someone asks for it.

#include <string>
#include <string_view>
#include <vector>

#include "mirrel/argparse/command.hpp"

namespace argparse {

enum class ErrorKind {
    help_display,               // nothing given to a command that shows its help then
    help_request,               // -h, --help or the help subcommand
    version_request,            // -V or --version
    invalid_subcommand,         // a word that names no subcommand
    unexpected_argument,        // an undeclared option, a word after the last positional
    value_error,                // a number that does not parse or is out of range
    invalid_value,              // an empty path, an option without its value
    invalid_text,               // a text value that is not valid UTF-8
    missing_required_argument,  // a required argument has no value
    missing_subcommand,         // a command that requires a subcommand got none
};

// The name of a kind as it appears in diagnostics, e.g. "InvalidSubcommand".
std::string_view kind_name(ErrorKind kind);

// What went wrong, precisely enough to word the message; each fault has one kind.
enum class Fault {
    help_display,        // nothing given to a command that shows its help then
    unknown_subcommand,  // `word` names no subcommand (`similar` may hold a near one)
    unknown_argument,    // `word` is an undeclared option or a word after the last positional
    repeated_argument,   // `arg` given twice though it takes one value
    unexpected_value,    // `word` attached to the flag `arg`
    missing_value,       // `arg` without its value, or a path given as the empty word
    invalid_number,      // `word` is no number in range for `arg`; `reason` says why
    invalid_choice,      // `word` is not one of the choices of `arg`
    invalid_text,        // the value of `arg` is not valid UTF-8
    missing_arguments,   // the required arguments in `missing` have no value
    missing_subcommand,  // the command requires a subcommand and got none
    out_of_memory,       // matching could not get the memory it needed
};

ErrorKind kind_of(Fault fault);

// The declarations an error, a help or a version request points into must outlive it.
struct Error {
    Fault fault = Fault::unknown_argument;
    std::vector<const Command*> path;  // the command it is presented for, from the root down
    const Arg* arg = nullptr;
    std::string word;    // the offending word as given
    std::string reason;  // why a value parser refused `word`
    std::vector<const Arg*> missing;
    std::string_view similar{};         // a declared name close to `word`, offered as a tip
    std::string_view similar_prefix{};  // written before it: "--" for options

    ErrorKind kind() const { return kind_of(fault); }
};

// -h/--help, or the automatic `help` subcommand: the help of the command at the end of `path`,
// or, for `help help`, of the `help` subcommand of that command.
struct HelpRequest {
    std::vector<const Command*> path;
    bool of_help_subcommand = false;
};

// -V/--version on a command that declares a version.
struct VersionRequest {
    std::vector<const Command*> path;
};

// An outcome other than matches, laid out for a person: the kind, the message (for help and
// version: the whole text, printed as it stands), the command it is presented for ("tool group
// start"), that command's usage line without "Usage: ", and tips such as a similar name.
struct ErrorReport {
    ErrorKind kind = ErrorKind::unexpected_argument;
    std::string message;
    std::string command_path;
    std::string usage;
    std::vector<std::string> tips;

    bool is_help_or_version() const;
    bool operator==(const ErrorReport&) const = default;
};

}  // namespace argparse
