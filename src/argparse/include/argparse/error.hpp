#pragma once

// A failed match, or a help or version request, as a value. It carries what went wrong and the
// context of the command it is presented for; the text is written by the formatter (format.hpp).

#include <string>
#include <vector>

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

struct Error {
    ErrorKind kind = ErrorKind::unexpected_argument;
    // What went wrong, in one sentence without the "error: " prefix. For the help and version
    // kinds: the whole help or version text, printed as it stands.
    std::string message;
    // The command the error is presented for, e.g. "mirrel live start".
    std::string command_path;
    // That command's usage line, without the "Usage: " prefix.
    std::string usage;
    // Extra lines shown under the message, such as a similar name ("tip: ...").
    std::vector<std::string> tips;

    bool is_help_or_version() const;
    bool operator==(const Error&) const = default;
};

}  // namespace argparse
