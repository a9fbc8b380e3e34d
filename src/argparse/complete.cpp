#include "mirrel/argparse/complete.hpp"

#include <cstddef>

#include "word_rules.hpp"

namespace argparse {
namespace {

using rules::WordForm;

// Where the words before the cursor leave the matcher.
struct Walk {
    const Command* command = nullptr;
    rules::Positionals positionals;
    bool options_ended = false;
    const Arg* pending = nullptr;          // an option still waiting for its value
    bool trailing = false;                 // every later word belongs to the open list
    const Command* help_target = nullptr;  // after `help`: the command named so far
    bool refused = false;                  // the words fail or end matching
    std::size_t watched = 0;               // occurrences of the watched option in `command`
};

class Walker {
  public:
    // `watch`: an option whose occurrences in the last command are counted. Repeats are checked
    // only when asked: the check walks the words again, watching the repeated option.
    Walker(const Command& root, std::span<const std::string_view> words, const Arg* watch,
           bool check_repeats)
        : root_(root), words_(words), watch_(watch), check_repeats_(check_repeats) {
        walk_.command = &root;
    }

    Walk run() {
        for (index_ = 1; index_ < words_.size() && !walk_.refused; ++index_) step(words_[index_]);
        return walk_;
    }

  private:
    void step(std::string_view word) {
        if (walk_.help_target != nullptr) {
            // `help NAME...`: every word names a subcommand of the one before.
            walk_.help_target = walk_.help_target->find_subcommand(word);
            walk_.refused = walk_.help_target == nullptr;
            return;
        }
        if (walk_.trailing) return;
        if (walk_.pending != nullptr) {
            walk_.refused = !rules::may_be_option_value(word);
            walk_.pending = nullptr;
            return;
        }
        switch (rules::word_form(word, walk_.options_ended)) {
            case WordForm::end_of_options:
                walk_.options_ended = true;
                return;
            case WordForm::long_option:
                return long_option(word);
            case WordForm::short_options:
                return short_options(word);
            case WordForm::plain:
                return plain_word(word);
        }
    }

    void plain_word(std::string_view word) {
        const Command& command = *walk_.command;
        if (rules::subcommand_may_follow(command, walk_.positionals, walk_.options_ended)) {
            if (word == help_subcommand_name) {
                walk_.help_target = &command;
                return;
            }
            if (const Command* sub = command.find_subcommand(word)) {
                walk_.command = sub;
                walk_.positionals = {};
                walk_.watched = 0;
                return;
            }
        }
        const Arg* target = walk_.positionals.target(command);
        if (target == nullptr) {
            walk_.refused = true;
            return;
        }
        walk_.trailing = walk_.positionals.took(*target);
    }

    void long_option(std::string_view word) {
        const rules::LongOption option = rules::split_long_option(word);
        const Command& command = *walk_.command;
        if (rules::is_help_option(option) || rules::is_version_option(command, option)) {
            walk_.refused = true;
            return;
        }
        const Arg* arg = rules::find_long_option(command, option.name);
        if (arg == nullptr) {
            walk_.refused = true;
            return;
        }
        take(*arg, option.attached);
    }

    void short_options(std::string_view word) {
        std::string_view rest = word.substr(1);
        while (!rest.empty() && !walk_.refused) {
            const rules::ShortLetter letter = rules::next_short_letter(*walk_.command, rest);
            rest = letter.rest;
            if (letter.arg == nullptr) {  // -h, -V or an unknown letter
                walk_.refused = true;
                return;
            }
            if (rules::ends_cluster(letter)) return take(*letter.arg, letter.attached);
            take(*letter.arg, std::nullopt);
        }
    }

    void take(const Arg& arg, std::optional<std::string_view> attached) {
        if (&arg == watch_) ++walk_.watched;
        if (check_repeats_ && !rules::repeatable(arg) && occurrences(arg) > 1) {
            walk_.refused = true;
            return;
        }
        if (!arg.takes_value()) {
            walk_.refused = attached.has_value();
        } else if (!attached) {
            walk_.pending = &arg;
        }
    }

    // How often `arg` occurs in the current command up to and including the current word.
    std::size_t occurrences(const Arg& arg) const {
        return Walker(root_, words_.first(index_ + 1), &arg, false).run().watched;
    }

    const Command& root_;
    std::span<const std::string_view> words_;
    const Arg* watch_;
    bool check_repeats_;
    std::size_t index_ = 1;
    Walk walk_;
};

// Whether `prefix` followed by `word` begins with `partial`, without joining them.
bool extends(std::string_view prefix, std::string_view word, std::string_view partial) {
    if (partial.size() <= prefix.size()) return prefix.starts_with(partial);
    return partial.starts_with(prefix) && word.starts_with(partial.substr(prefix.size()));
}

class Offer {
  public:
    Offer(const Command& root, std::span<const std::string_view> before, std::string_view partial)
        : root_(root), before_(before), partial_(partial) {}

    Completion run() {
        const Walk walk = Walker(root_, before_, nullptr, true).run();
        if (walk.refused) return std::move(out_);
        if (walk.help_target != nullptr) {
            subcommands(*walk.help_target);
        } else if (walk.trailing) {
            values(*walk.command, *walk.positionals.open_list, {}, partial_);
        } else if (walk.pending != nullptr) {
            if (rules::may_be_option_value(partial_))
                values(*walk.command, *walk.pending, {}, partial_);
        } else if (!walk.options_ended && partial_.starts_with('-')) {
            option_word(*walk.command);
        } else {
            plain_word(walk);
        }
        return std::move(out_);
    }

  private:
    // The list is made once, at the first candidate, large enough for all that `command` can
    // offer: the only allocation of a completion.
    void add(const Command& command, std::string_view prefix, std::string_view word,
             std::string_view description) {
        if (out_.candidates.capacity() == 0) {
            std::size_t most = command.subcommands.size() + 1 + 2 * command.args.size() + 4;
            for (const Command& sub : command.subcommands) most += sub.aliases.size();
            for (const Arg& arg : command.args) most += arg.choices.size();
            out_.candidates.reserve(most);
        }
        out_.candidates.push_back({prefix, word, description});
    }

    void subcommands(const Command& command) {
        for (const Command& sub : command.subcommands) {
            if (sub.hidden) continue;
            if (sub.name.starts_with(partial_)) add(command, {}, sub.name, sub.about);
            for (std::string_view alias : sub.aliases) {
                if (alias == partial_) add(command, {}, alias, sub.about);
            }
        }
        if (command.has_subcommands() && help_subcommand_name.starts_with(partial_))
            add(command, {}, help_subcommand_name, help_subcommand_about);
    }

    // The value of `arg`, written after `prefix` in the same word; `typed` is what is typed of it.
    void values(const Command& command, const Arg& arg, std::string_view prefix,
                std::string_view typed) {
        for (std::string_view choice : arg.choices) {
            if (choice.starts_with(typed)) add(command, prefix, choice, {});
        }
        if (arg.kind == ValueKind::path && arg.choices.empty()) out_.files_after = prefix;
    }

    void plain_word(const Walk& walk) {
        const Command& command = *walk.command;
        const bool subcommand =
            rules::subcommand_may_follow(command, walk.positionals, walk.options_ended);
        if (subcommand) subcommands(command);
        const Arg* target = walk.positionals.target(command);
        if (target != nullptr) values(command, *target, {}, partial_);
        if (partial_.empty() && !walk.options_ended && target == nullptr && !subcommand)
            options(command);
    }

    // A partial word that begins with '-': an option, or an option with its value attached.
    void option_word(const Command& command) {
        const WordForm form = rules::word_form(partial_, false);
        if (form == WordForm::long_option) {
            const rules::LongOption option = rules::split_long_option(partial_);
            if (option.attached) {
                const Arg* arg = rules::find_long_option(command, option.name);
                if (arg != nullptr && arg->takes_value() && !given(*arg)) {
                    const std::size_t head = partial_.size() - option.attached->size();
                    values(command, *arg, partial_.substr(0, head), *option.attached);
                }
                return;
            }
        }
        if (form == WordForm::short_options && partial_.size() > 2) return short_cluster(command);
        options(command);
    }

    // "-xvalue", "-x=value" or a cluster of flags ending in one that takes a value.
    void short_cluster(const Command& command) {
        std::string_view rest = partial_.substr(1);
        while (!rest.empty()) {
            const rules::ShortLetter letter = rules::next_short_letter(command, rest);
            rest = letter.rest;
            if (letter.arg == nullptr || given(*letter.arg)) return;
            if (rules::ends_cluster(letter)) {
                if (!letter.arg->takes_value() || !letter.attached) return;
                const std::size_t head = partial_.size() - letter.attached->size();
                return values(command, *letter.arg, partial_.substr(0, head), *letter.attached);
            }
        }
    }

    void options(const Command& command) {
        for (const Arg& arg : command.args) {
            if (arg.is_positional() || given(arg)) continue;
            if (!arg.long_name.empty()) option(command, "--", arg.long_name, arg.help);
            const std::string_view letter(&arg.short_name, arg.short_name == '\0' ? 0 : 1);
            // A short form is offered where it is the only one, or once it is typed whole.
            if (!letter.empty() && (arg.long_name.empty() || partial_.size() == 2))
                option(command, "-", letter, arg.help);
        }
        option(command, "--", "help", help_flag_help);
        if (partial_ == "-h") option(command, "-", "h", help_flag_help);
        if (!command.version.empty()) {
            option(command, "--", "version", version_flag_help);
            if (partial_ == "-V") option(command, "-", "V", version_flag_help);
        }
    }

    void option(const Command& command, std::string_view dashes, std::string_view name,
                std::string_view description) {
        if (extends(dashes, name, partial_)) add(command, dashes, name, description);
    }

    // Whether `arg` was given in the current command and may not be given again.
    bool given(const Arg& arg) const {
        return !rules::repeatable(arg) && Walker(root_, before_, &arg, false).run().watched > 0;
    }

    const Command& root_;
    std::span<const std::string_view> before_;
    std::string_view partial_;
    Completion out_;
};

}  // namespace

Completion complete(const Command& root, std::span<const std::string_view> before,
                    std::string_view partial) {
    return Offer(root, before, partial).run();
}

}  // namespace argparse
