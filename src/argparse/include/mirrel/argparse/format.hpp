#pragma once

// Text written from declarations and outcomes: usage lines, help pages and error messages. Only
// what is asked for is laid out.

#include <span>
#include <string>
#include <string_view>

#include "mirrel/argparse/command.hpp"
#include "mirrel/argparse/error.hpp"

namespace argparse {

// The usage line of `command` (without "Usage: "); `path` holds the names from the root down to it.
std::string usage_line(const Command& command, std::span<const Command* const> path);

// The help page of `command` reached through `path` (the root first, `command` last).
std::string help_page(const Command& command, std::span<const Command* const> path);

// The help page of the automatic `help` subcommand of the command at the end of `parent_path`.
std::string help_subcommand_page(std::span<const Command* const> parent_path);

// The version text: name, a blank, the version and a line break.
std::string version_text(const Command& command);

// The one-sentence message of an error, without "error: " (for the help display: the page).
std::string message(const Error& error);

// Outcomes laid out for a person, presented for the command at the end of their path.
ErrorReport report(const Error& error);
ErrorReport report(const HelpRequest& request);
ErrorReport report(const VersionRequest& request);

// An error with its message given as text, presented for `command` reached through `path` (for
// errors that arise outside matching).
ErrorReport report_for(const Command& command, std::span<const Command* const> path, ErrorKind kind,
                       std::string message);

// A report as a person reads it: "error: " + message, tips, the usage line and the hint to ask
// for help. Help and version requests (and the help display) render as their text alone.
std::string render(const ErrorReport& report);

}  // namespace argparse
