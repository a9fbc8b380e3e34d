#pragma once

// How a program declared with argparse offers completion to a shell: the shell's adaptor script
// runs the program itself with an environment variable set to the shell's name, and the program
// answers instead of running. No word of the command line is taken for it.
//
//   NAME=bash program                     prints the adaptor script for bash (zsh, fish alike)
//   NAME=bash program WORD... PARTIAL     answers: what may be typed at PARTIAL
//
// The answer is one line per item, fields separated by a tab:
//
//   w <TAB> WORD <TAB> DESCRIPTION   a word to offer (the whole word, "--name=" included)
//   f <TAB> PREFIX                   complete file names after PREFIX, a head of PARTIAL
//
// Words arrive as arguments, so blanks, quotes, empty words and any bytes pass unchanged. A
// candidate word that holds a tab or a line break cannot be written and is left out; in a
// description they become blanks.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mirrel/argparse/command.hpp"

namespace argparse {

enum class Shell { bash, zsh, fish };

std::optional<Shell> shell_named(std::string_view name);

// The adaptor script for `shell`, completing the command `program` (a plain file name: letters,
// digits and ._+-) by running it with `variable` set to the shell's name.
std::string completion_script(Shell shell, std::string_view program, std::string_view variable);

// The answer to a request. `args` is the command line up to the cursor: the program name first,
// the partial word last (empty when the cursor follows a blank); it holds at least these two.
std::string completion_answer(const Command& root, std::span<const std::string_view> args);

// What a program does when `variable` is set in its environment to `value`: with no word after
// the program name, the script; with words, the answer. `ok` is false for a value that names no
// shell, and `text` then says so in one line.
struct CompletionReply {
    bool ok = true;
    std::string text;
};
CompletionReply completion_reply(const Command& root, std::string_view variable,
                                 std::string_view value, std::string_view program,
                                 std::span<const std::string_view> args);

}  // namespace argparse
