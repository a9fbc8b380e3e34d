#pragma once

// Completion: what may be typed at the cursor, read from the same declarations the matcher
// interprets and by the same rules, so the two never disagree about a command line.
//
//   const std::string_view before[] = {"prog", "put"};
//   const argparse::Completion c = argparse::complete(root, before, "--fi");
//   // c.candidates: {"--", "file", its help text}
//
// Pure: no I/O, nothing shared between calls, nothing allocated but the candidate list.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mirrel/argparse/command.hpp"

namespace argparse {

// One word the shell may put at the cursor: `prefix` then `word` (kept apart so that nothing has
// to be joined: "--" and an option's long name, or an option word "--name=" and one of its
// values). Everything is viewed from the declarations or the partial word.
struct Candidate {
    std::string_view prefix;
    std::string_view word;
    std::string_view description;  // one line; may be empty

    bool operator==(const Candidate&) const = default;
};

struct Completion {
    std::vector<Candidate> candidates;
    // Set when the word at the cursor is a path: the shell completes file names itself, after
    // this part of the partial word (e.g. "--file=", or empty for a word that is all path).
    std::optional<std::string_view> files_after;
};

// Completes `partial`, the word at the cursor as far as the cursor, given the words `before` it.
// `before[0]` is the program name and is never matched (an empty `before` is read as the program
// name alone). Nothing is offered after words the matcher would refuse or that end matching
// (an unknown word, a repeated option, -h/--help, -V/--version).
//
// What is offered, by position:
// - where a subcommand may stand: the shown subcommands and the automatic `help`; a hidden
//   subcommand never; a hidden alias only once the partial word is that whole alias (so that it
//   gets its closing blank, never to reveal it);
// - for a partial word that begins with '-' (before "--"): the options not given yet (repeatable
//   ones again), each by its long form, or its short form when it has no long one, and the
//   automatic --help and --version; a short form typed whole is offered as itself;
// - for the value of an option (the word after it, or after "--name=" or "-x" in the same word)
//   and for a positional: the words of a fixed set (`Arg::choices`) that extend what is typed,
//   the files for a path, nothing for free text or numbers;
// - with an empty partial word where no positional or subcommand can go: the options;
// - after "--": positional values only; once a trailing list has begun: only its values.
Completion complete(const Command& root, std::span<const std::string_view> before,
                    std::string_view partial);

}  // namespace argparse
