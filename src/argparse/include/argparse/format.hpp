#pragma once

// Text written from declarations and errors: usage lines, help pages and error messages.

#include <string>
#include <span>

#include "argparse/command.hpp"
#include "argparse/error.hpp"

namespace argparse {

// The usage line of `command` (without "Usage: "); `path` holds the names from the root down to it.
std::string usage_line(const Command& command, std::span<const Command* const> path);

// The help page of `command` reached through `path` (the root first, `command` last).
std::string help_page(const Command& command, std::span<const Command* const> path);

// The help page of the automatic `help` subcommand of the command at the end of `parent_path`.
std::string help_subcommand_page(std::span<const Command* const> parent_path);

// The version text: name, a blank, the version and a line break.
std::string version_text(const Command& command);

// An error laid out for a person: "error: " + message, tips, the usage line and the hint to ask
// for help. Help and version requests render as their text alone.
std::string render(const Error& error);

// An error of `command` with its message and context filled in (used for errors that arise
// outside matching but are presented for a command).
Error error_for(const Command& command, std::span<const Command* const> path, ErrorKind kind,
                std::string message);

}  // namespace argparse
