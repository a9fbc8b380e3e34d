#pragma once

// How one word is read against the command being matched: the rules that the matcher and the
// completion engine share, so that what is offered at the cursor is what the matcher would take
// there. None of them allocates.

#include <cstddef>
#include <optional>
#include <string_view>

#include "mirrel/argparse/command.hpp"

namespace argparse::rules {

enum class WordForm {
    end_of_options,  // "--" alone: every later word is a plain word
    long_option,     // "--name" or "--name=value"
    short_options,   // "-x", a cluster "-xy", or "-xvalue"
    plain,           // a subcommand word or a positional value ("-" alone is one too)
};

inline WordForm word_form(std::string_view word, bool options_ended) {
    if (!options_ended) {
        if (word == "--") return WordForm::end_of_options;
        if (word.size() > 2 && word.starts_with("--")) return WordForm::long_option;
        if (word.size() > 1 && word.front() == '-') return WordForm::short_options;
    }
    return WordForm::plain;
}

struct LongOption {
    std::string_view name;                     // after "--", before any '='
    std::optional<std::string_view> attached;  // after the first '='
};

inline LongOption split_long_option(std::string_view word) {
    const std::string_view body = word.substr(2);
    const std::size_t equals = body.find('=');
    LongOption out{body.substr(0, equals), std::nullopt};
    if (equals != std::string_view::npos) out.attached = body.substr(equals + 1);
    return out;
}

inline const Arg* find_long_option(const Command& command, std::string_view name) {
    for (const Arg& arg : command.args) {
        if (!arg.long_name.empty() && arg.long_name == name) return &arg;
    }
    return nullptr;
}

// The automatic options every command has (`--help`) or a command with a version has.
inline bool is_help_option(const LongOption& option) {
    return !option.attached && option.name == "help";
}
inline bool is_version_option(const Command& command, const LongOption& option) {
    return !option.attached && option.name == "version" && !command.version.empty();
}

// An option's value is the next word, unless that word is itself an option word.
inline bool may_be_option_value(std::string_view next) {
    return next.empty() || next.front() != '-' || next == "-";
}

// A repeated occurrence of any other argument is an error.
inline bool repeatable(const Arg& arg) {
    return arg.action == Action::append;
}

// One letter of a short-option cluster and what it takes with it.
struct ShortLetter {
    std::string_view letter;  // one whole character
    const Arg* arg;           // null: the letter names no argument (nor is it h or V)
    bool help = false;        // -h
    bool version = false;     // -V on a command with a version
    std::optional<std::string_view> attached;  // the value written in the same word
    std::string_view rest;                     // the cluster after this letter, when it goes on
};

// Reads the next letter of `rest` (the cluster without its leading '-', never empty). A value
// is attached after '=' (which may leave it empty) or directly; a letter that takes a value, or
// has one attached, ends the cluster.
ShortLetter next_short_letter(const Command& command, std::string_view rest);

inline bool ends_cluster(const ShortLetter& letter) {
    return letter.attached.has_value() || (letter.arg != nullptr && letter.arg->takes_value());
}

inline const Arg* nth_positional(const Command& command, std::size_t n) {
    for (const Arg& arg : command.args) {
        if (!arg.is_positional()) continue;
        if (n == 0) return &arg;
        --n;
    }
    return nullptr;
}

// Whether `word` is one of the words an argument with a fixed set accepts (any, without a set).
inline bool among_choices(const Arg& arg, std::string_view word) {
    if (arg.choices.empty()) return true;
    for (std::string_view choice : arg.choices) {
        if (choice == word) return true;
    }
    return false;
}

inline bool opens_list(const Arg& arg) {
    return arg.one_or_more || arg.action == Action::append;
}

// Where the next plain word of a command goes.
struct Positionals {
    std::size_t next = 0;            // index among the command's positionals
    const Arg* open_list = nullptr;  // a one-or-more positional still taking words

    bool before_first() const { return next == 0 && open_list == nullptr; }
    // The argument the next plain word fills, or null when the command takes no more.
    const Arg* target(const Command& command) const {
        return open_list != nullptr ? open_list : nth_positional(command, next);
    }
    // `arg` took a word. Returns true when every later word belongs to it (a trailing list).
    bool took(const Arg& arg) {
        if (opens_list(arg)) {
            open_list = &arg;
            return arg.trailing;
        }
        if (open_list == nullptr) ++next;
        return false;
    }
};

// A plain word selects a subcommand only before the command's first positional and before "--".
inline bool subcommand_may_follow(const Command& command, const Positionals& positionals,
                                  bool options_ended) {
    return !options_ended && command.has_subcommands() && positionals.before_first();
}

}  // namespace argparse::rules
