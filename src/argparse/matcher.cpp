#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirrel/argparse/parse.hpp"
#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "suggest.hpp"
#include "value_parsers.hpp"
#include "word_rules.hpp"

namespace argparse {
namespace {

// One command on the way from the root to the matched leaf, with what has been matched for it.
struct Level {
    explicit Level(const Command& c) : command(&c) {
        matches.reserve(c.args.size(), c.args.size());
    }

    const Command* command;
    Matches matches;
    rules::Positionals positionals;
};

// What ends matching early: a help or version request, or an error.
using Stop = std::variant<HelpRequest, VersionRequest, Error>;
using Outcome = std::optional<Stop>;

// Interprets one argument vector against one command tree. Lives for one call of `match`.
class Matcher {
  public:
    Matcher(const Command& root, std::span<const std::string_view> args) : args_(args) {
        levels_.reserve(4);
        path_.reserve(4);
        levels_.emplace_back(root);
        path_.push_back(&root);
    }

    MatchResult run() {
        // The first word is the program name and is never matched.
        for (position_ = 1; position_ < args_.size(); ++position_) {
            if (Outcome stop = step(args_[position_])) {
                return std::visit([](auto&& outcome) -> MatchResult { return std::move(outcome); },
                                  std::move(*stop));
            }
        }
        return finish();
    }

  private:
    Level& current() { return levels_.back(); }

    Error error(Fault fault) const {
        Error e;
        e.fault = fault;
        e.path = path_;
        return e;
    }
    Error error(Fault fault, const Arg& arg, std::string_view word = {}) const {
        Error e = error(fault);
        e.arg = &arg;
        e.word = word;
        return e;
    }

    Outcome step(std::string_view word) {
        switch (rules::word_form(word, options_ended_)) {
            case rules::WordForm::end_of_options:
                options_ended_ = true;
                return std::nullopt;
            case rules::WordForm::long_option:
                return long_option(word);
            case rules::WordForm::short_options:
                return short_options(word);
            case rules::WordForm::plain:
                break;
        }
        return plain_word(word);
    }

    Outcome plain_word(std::string_view word) {
        Level& level = current();
        if (rules::subcommand_may_follow(*level.command, level.positionals, options_ended_)) {
            if (word == help_subcommand_name) return help_subcommand();
            if (const Command* sub = level.command->find_subcommand(word)) {
                levels_.emplace_back(*sub);
                path_.push_back(sub);
                return std::nullopt;
            }
        }
        if (const Arg* arg = level.positionals.target(*level.command)) {
            return add_positional_value(*arg, word);
        }
        // No positional takes the word. In a command with subcommands (a group, which declares
        // no positionals) it can only have been meant as a subcommand, even after "--". After
        // "--" no subcommand is accepted, so none is offered.
        Error e = error(level.command->has_subcommands() ? Fault::unknown_subcommand
                                                         : Fault::unknown_argument);
        e.word = word;
        if (level.command->has_subcommands() && !options_ended_) {
            offer_similar(e, "", word, accepted_subcommand_names(*level.command, true));
        }
        return e;
    }

    // The subcommand names a person may be offered where `command` expects one: the shown
    // subcommands and, where it is accepted, the automatic `help`.
    static std::vector<std::string_view> accepted_subcommand_names(const Command& command,
                                                                   bool help_accepted) {
        std::vector<std::string_view> names;
        for (const Command& sub : command.subcommands) {
            if (!sub.hidden) names.push_back(sub.name);
        }
        if (help_accepted && command.has_subcommands()) names.push_back(help_subcommand_name);
        return names;
    }

    static void offer_similar(Error& e, std::string_view prefix, std::string_view word,
                              const std::vector<std::string_view>& candidates) {
        if (auto near = closest_name(word, candidates)) {
            e.similar = *near;
            e.similar_prefix = prefix;
        }
    }

    Outcome add_positional_value(const Arg& arg, std::string_view word) {
        if (auto refusal = add_value(arg, word)) return refusal;
        if (current().positionals.took(arg)) return take_trailing_words(arg);
        return std::nullopt;
    }

    // Every word after the first value of a trailing list is one more value: each is checked, and
    // texts are recorded as one run viewing the words, however many there are.
    Outcome take_trailing_words(const Arg& arg) {
        const std::span<const std::string_view> rest = args_.subspan(position_ + 1);
        position_ = args_.size() - 1;
        if (arg.kind != ValueKind::text) {
            for (std::string_view word : rest) {
                if (auto refusal = add_value(arg, word)) return refusal;
            }
            return std::nullopt;
        }
        for (std::string_view word : rest) {
            if (!debugrepr::is_valid_utf8(word)) return error(Fault::invalid_text, arg, word);
            if (!rules::among_choices(arg, word)) return error(Fault::invalid_choice, arg, word);
        }
        current().matches.add_texts(arg.id, rest, ValueSource::command_line);
        return std::nullopt;
    }

    // Parses and records one value of `arg`.
    Outcome add_value(const Arg& arg, std::string_view word) {
        auto parsed = parse_value(arg.kind, word);
        if (auto* refusal = std::get_if<ValueRefusal>(&parsed)) {
            Error e = error(refusal->fault, arg, word);
            e.reason = std::move(refusal->reason);
            return e;
        }
        if (!rules::among_choices(arg, word)) return error(Fault::invalid_choice, arg, word);
        current().matches.add_value(arg.id, std::get<Value>(parsed), ValueSource::command_line);
        return std::nullopt;
    }

    // Defaults are only applied at the end, so whatever the matches hold came from the words.
    bool already_given(const Arg& arg) const { return levels_.back().matches.contains(arg.id); }

    Outcome option(const Arg& arg, std::optional<std::string_view> attached) {
        if (!rules::repeatable(arg) && already_given(arg))
            return error(Fault::repeated_argument, arg);
        if (!arg.takes_value()) {
            if (attached) return error(Fault::unexpected_value, arg, *attached);
            return add_value(arg, "");
        }
        if (attached) return add_value(arg, *attached);
        // The value is the next word, unless that word is itself an option word.
        if (position_ + 1 < args_.size()) {
            const std::string_view next = args_[position_ + 1];
            if (rules::may_be_option_value(next)) {
                ++position_;
                return add_value(arg, next);
            }
        }
        return error(Fault::missing_value, arg);
    }

    Outcome long_option(std::string_view word) {
        const rules::LongOption long_word = rules::split_long_option(word);
        const Command& command = *current().command;
        if (rules::is_help_option(long_word)) return HelpRequest{path_};
        if (rules::is_version_option(command, long_word)) return VersionRequest{path_};
        if (const Arg* arg = rules::find_long_option(command, long_word.name))
            return option(*arg, long_word.attached);
        const std::string_view name = long_word.name;
        Error e = error(Fault::unknown_argument);
        e.word = word;
        std::vector<std::string_view> names;
        for (const Arg& arg : command.args) {
            if (!arg.long_name.empty()) names.push_back(arg.long_name);
        }
        names.push_back("help");
        if (!command.version.empty()) names.push_back("version");
        offer_similar(e, "--", name, names);
        return e;
    }

    // A cluster of short options ("-vn", "-mtext", "-m=text"), read a whole character at a time.
    Outcome short_options(std::string_view word) {
        const Command& command = *current().command;
        std::string_view rest = word.substr(1);
        while (!rest.empty()) {
            const rules::ShortLetter letter = rules::next_short_letter(command, rest);
            rest = letter.rest;
            if (letter.help) return HelpRequest{path_};
            if (letter.version) return VersionRequest{path_};
            if (letter.arg == nullptr) {
                Error e = error(Fault::unknown_argument);
                e.word = rest.empty() && letter.letter.size() + 1 == word.size()
                             ? std::string(word)
                             : "-" + std::string(letter.letter);
                return e;
            }
            if (rules::ends_cluster(letter)) return option(*letter.arg, letter.attached);
            if (auto stop = option(*letter.arg, std::nullopt)) return stop;
        }
        return std::nullopt;
    }

    // `help NAME...`: the help of the named subcommand, or of this command when none is named.
    Outcome help_subcommand() {
        const Command* target = current().command;
        std::vector<const Command*> target_path = path_;
        for (std::size_t i = position_ + 1; i < args_.size(); ++i) {
            const std::string_view name = args_[i];
            const bool last = i + 1 == args_.size();
            if (name == help_subcommand_name && last && target->has_subcommands()) {
                return HelpRequest{std::move(target_path), true};
            }
            const Command* sub = target->find_subcommand(name);
            if (sub == nullptr) {
                Error e;
                e.fault = Fault::unknown_subcommand;
                e.path = std::move(target_path);
                e.word = name;
                // `help` is accepted here only as the last word, and only for a command with
                // subcommands.
                offer_similar(e, "", name, accepted_subcommand_names(*target, last));
                return e;
            }
            target = sub;
            target_path.push_back(sub);
        }
        return HelpRequest{std::move(target_path)};
    }

    // Checks each command from the root down, applies defaults and nests the matches.
    MatchResult finish() {
        for (std::size_t depth = 0; depth < levels_.size(); ++depth) {
            Level& level = levels_[depth];
            const Command& command = *level.command;
            const bool is_leaf = depth + 1 == levels_.size();
            if (is_leaf && command.has_subcommands()) {
                if (command.help_when_empty && !level.matches.any_given_on_command_line()) {
                    return error_at(depth, Fault::help_display);
                }
                if (command.subcommand_required) return error_at(depth, Fault::missing_subcommand);
            }
            std::vector<const Arg*> missing;
            for (const Arg& arg : command.args) {
                if (level.matches.contains(arg.id)) continue;
                if (arg.default_value) {
                    auto parsed = parse_value(arg.kind, *arg.default_value);
                    if (auto* value = std::get_if<Value>(&parsed)) {
                        level.matches.add_value(arg.id, *value, ValueSource::default_value);
                    }
                } else if (arg.action == Action::set_true) {
                    level.matches.add_value(arg.id, Value{false}, ValueSource::default_value);
                } else if (arg.required) {
                    missing.push_back(&arg);
                }
            }
            if (!missing.empty()) {
                Error e = error_at(depth, Fault::missing_arguments);
                e.missing = std::move(missing);
                return e;
            }
        }
        while (levels_.size() > 1) {
            Level leaf = std::move(levels_.back());
            levels_.pop_back();
            levels_.back().matches.set_subcommand(leaf.command->name, std::move(leaf.matches));
        }
        return std::move(levels_.front().matches);
    }

    Error error_at(std::size_t depth, Fault fault) const {
        Error e;
        e.fault = fault;
        e.path.assign(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(depth) + 1);
        return e;
    }

    std::span<const std::string_view> args_;
    std::size_t position_ = 1;
    bool options_ended_ = false;
    std::vector<Level> levels_;
    std::vector<const Command*> path_;
};

}  // namespace

MatchResult match(const Command& root, std::span<const std::string_view> args) {
#if defined(__cpp_exceptions)
    try {
        return Matcher(root, args).run();
    } catch (const std::bad_alloc&) {
        Error e;
        e.fault = Fault::out_of_memory;
        e.path = {&root};
        return e;
    }
#else
    // Built without exceptions, running out of memory ends the program, as everywhere else.
    return Matcher(root, args).run();
#endif
}

}  // namespace argparse
