#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "argparse/format.hpp"
#include "argparse/parse.hpp"
#include "debugrepr/utf8.hpp"
#include "display.hpp"
#include "suggest.hpp"
#include "value_parsers.hpp"

namespace argparse {
namespace {

// One command on the way from the root to the matched leaf, with what has been matched for it.
struct Level {
    explicit Level(const Command& c) : command(&c) { matches.reserve(c.args.size()); }

    const Command* command;
    Matches matches;
    std::size_t next_positional = 0;  // index among the command's positionals
    const Arg* open_list = nullptr;   // a one-or-more positional still taking words
    bool trailing = false;            // ... and it takes every later word
};

// Interprets one argument vector against one command tree. Lives for one call of `match`.
class Matcher {
public:
    Matcher(const Command& root, std::span<const std::string> args) : args_(args) {
        levels_.reserve(4);
        path_.reserve(4);
        levels_.emplace_back(root);
        path_.push_back(&root);
    }

    MatchResult run() {
        // The first word is the program name and is never matched.
        for (position_ = 1; position_ < args_.size(); ++position_) {
            if (auto error = step(args_[position_])) return std::move(*error);
        }
        return finish();
    }

private:
    using Outcome = std::optional<Error>;

    Level& current() { return levels_.back(); }

    Error error(ErrorKind kind, std::string message) {
        return error_for(*current().command, path_, kind, std::move(message));
    }

    Outcome step(const std::string& word) {
        Level& level = current();
        if (level.trailing) return add_positional_value(*level.open_list, word);
        if (!options_ended_) {
            if (word == "--") {
                options_ended_ = true;
                return std::nullopt;
            }
            if (word.size() > 2 && word.starts_with("--")) return long_option(word);
            if (word.size() > 1 && word.front() == '-') return short_options(word);
        }
        return plain_word(word);
    }

    Outcome plain_word(const std::string& word) {
        Level& level = current();
        const bool before_positionals = level.next_positional == 0 && level.open_list == nullptr;
        if (!options_ended_ && level.command->has_subcommands() && before_positionals) {
            if (word == help_subcommand_name) return help_subcommand();
            if (const Command* sub = level.command->find_subcommand(word)) {
                levels_.emplace_back(*sub);
                path_.push_back(sub);
                return std::nullopt;
            }
        }
        if (level.open_list != nullptr) return add_positional_value(*level.open_list, word);
        if (const Arg* arg = nth_positional(*level.command, level.next_positional)) {
            return add_positional_value(*arg, word);
        }
        // The root and `live` declare no positionals: a word there, even after "--", can only
        // have been meant as a subcommand. After "--" no subcommand is accepted, so none is offered.
        if (level.command->has_subcommands()) {
            Error e = error(ErrorKind::invalid_subcommand,
                            "unrecognized subcommand '" + printable_word(word) + "'");
            if (!options_ended_) add_tip(e, "subcommand", "", word, accepted_subcommand_names(*level.command, true));
            return e;
        }
        return error(ErrorKind::unexpected_argument,
                     "unexpected argument '" + printable_word(word) + "' found");
    }

    static const Arg* nth_positional(const Command& command, std::size_t n) {
        for (const Arg& arg : command.args) {
            if (!arg.is_positional()) continue;
            if (n == 0) return &arg;
            --n;
        }
        return nullptr;
    }

    // The subcommand names a person may be offered where `command` expects one: the shown
    // subcommands and, where it is accepted, the automatic `help`.
    static std::vector<std::string_view> accepted_subcommand_names(const Command& command, bool help_accepted) {
        std::vector<std::string_view> names;
        for (const Command& sub : command.subcommands) {
            if (!sub.hidden) names.push_back(sub.name);
        }
        if (help_accepted && command.has_subcommands()) names.push_back(help_subcommand_name);
        return names;
    }

    static void add_tip(Error& e, std::string_view noun, std::string_view prefix, std::string_view word,
                        const std::vector<std::string_view>& candidates) {
        if (auto tip = similar_name_tip(noun, prefix, word, candidates)) e.tips.push_back(std::move(*tip));
    }

    Outcome add_positional_value(const Arg& arg, const std::string& word) {
        Level& level = current();
        if (auto refusal = add_value(arg, word)) return refusal;
        if (arg.one_or_more || arg.action == Action::append) {
            level.open_list = &arg;
            level.trailing = arg.trailing;
        }
        if (level.open_list == nullptr) ++level.next_positional;
        return std::nullopt;
    }

    // Parses and records one value of `arg`.
    Outcome add_value(const Arg& arg, std::string_view word) {
        Level& level = current();
        auto parsed = parse_value(arg.kind, word);
        if (auto* refusal = std::get_if<ValueRefusal>(&parsed)) {
            return value_refused(arg, word, *refusal);
        }
        level.matches.add_value(arg.id, std::move(std::get<Value>(parsed)), ValueSource::command_line);
        return std::nullopt;
    }

    Outcome value_refused(const Arg& arg, std::string_view word, const ValueRefusal& refusal) {
        switch (refusal.kind) {
            case ErrorKind::invalid_text:
                return error(ErrorKind::invalid_text,
                             "invalid UTF-8 was detected in the value of '" + arg_display(arg) + "'");
            case ErrorKind::invalid_value:
                return error(ErrorKind::invalid_value,
                             "a value is required for '" + arg_display(arg) + "' but none was supplied");
            default:
                return error(refusal.kind, "invalid value '" + printable_word(word) + "' for '" +
                                               arg_display(arg) + "': " + refusal.reason);
        }
    }

    // Defaults are only applied at the end, so whatever the matches hold came from the words.
    bool already_given(const Arg& arg) const { return levels_.back().matches.contains(arg.id); }

    Outcome option(const Arg& arg, std::optional<std::string_view> attached) {
        if (arg.action != Action::append && already_given(arg)) {
            return error(ErrorKind::unexpected_argument,
                         "the argument '" + arg_display(arg) + "' cannot be used multiple times");
        }
        if (!arg.takes_value()) {
            if (attached) {
                return error(ErrorKind::unexpected_argument,
                             "unexpected value '" + printable_word(*attached) + "' for '" +
                                 arg_display(arg) + "' found; no more were expected");
            }
            return add_value(arg, "");
        }
        if (attached) return add_value(arg, *attached);
        // The value is the next word, unless that word is itself an option word.
        if (position_ + 1 < args_.size()) {
            const std::string& next = args_[position_ + 1];
            if (next.empty() || next.front() != '-' || next == "-") {
                ++position_;
                return add_value(arg, next);
            }
        }
        return error(ErrorKind::invalid_value,
                     "a value is required for '" + arg_display(arg) + "' but none was supplied");
    }

    Outcome long_option(const std::string& word) {
        const std::string_view body = std::string_view(word).substr(2);
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        std::optional<std::string_view> attached;
        if (equals != std::string_view::npos) attached = body.substr(equals + 1);

        const Command& command = *current().command;
        if (!attached && name == "help") return help_request(command);
        if (!attached && name == "version" && !command.version.empty()) return version_request(command);
        for (const Arg& arg : command.args) {
            if (!arg.long_name.empty() && arg.long_name == name) return option(arg, attached);
        }
        Error e = error(ErrorKind::unexpected_argument,
                        "unexpected argument '" + printable_word(word) + "' found");
        std::vector<std::string_view> names;
        for (const Arg& arg : command.args) {
            if (!arg.long_name.empty()) names.push_back(arg.long_name);
        }
        names.push_back("help");
        if (!command.version.empty()) names.push_back("version");
        add_tip(e, "argument", "--", name, names);
        return e;
    }

    // A cluster of short options ("-vn", "-mtext", "-m=text"), read a whole character at a time.
    Outcome short_options(std::string_view word) {
        const Command& command = *current().command;
        std::string_view rest = word.substr(1);
        while (!rest.empty()) {
            const std::string_view letter = rest.substr(0, debugrepr::first_utf8_char(rest).size);
            rest.remove_prefix(letter.size());
            if (letter == "h") return help_request(command);
            if (letter == "V" && !command.version.empty()) return version_request(command);
            const Arg* found = nullptr;
            for (const Arg& arg : command.args) {
                if (letter.size() == 1 && arg.short_name == letter.front()) found = &arg;
            }
            if (found == nullptr) {
                const std::string shown = rest.empty() && letter.size() + 1 == word.size()
                                              ? std::string(word)
                                              : "-" + std::string(letter);
                return error(ErrorKind::unexpected_argument,
                             "unexpected argument '" + printable_word(shown) + "' found");
            }
            // A value is attached after '=' (which may leave it empty) or directly.
            std::optional<std::string_view> attached;
            if (rest.starts_with('=')) {
                attached = rest.substr(1);
            } else if (found->takes_value() && !rest.empty()) {
                attached = rest;
            }
            if (attached || found->takes_value()) return option(*found, attached);
            if (auto e = option(*found, std::nullopt)) return e;
        }
        return std::nullopt;
    }

    Error help_request(const Command& command) {
        return error(ErrorKind::help_request, help_page(command, path_));
    }

    Error version_request(const Command& command) {
        return error(ErrorKind::version_request, version_text(command));
    }

    // `help NAME...`: the help of the named subcommand, or of this command when none is named.
    Error help_subcommand() {
        const Command* target = current().command;
        std::vector<const Command*> target_path = path_;
        for (std::size_t i = position_ + 1; i < args_.size(); ++i) {
            const std::string& name = args_[i];
            if (name == help_subcommand_name && i + 1 == args_.size() && target->has_subcommands()) {
                return error(ErrorKind::help_request, help_subcommand_page(target_path));
            }
            const Command* sub = target->find_subcommand(name);
            if (sub == nullptr) {
                Error e = error_for(*target, target_path, ErrorKind::invalid_subcommand,
                                    "unrecognized subcommand '" + printable_word(name) + "'");
                // `help` is accepted here only as the last word, and only for a command with subcommands.
                add_tip(e, "subcommand", "", name, accepted_subcommand_names(*target, i + 1 == args_.size()));
                return e;
            }
            target = sub;
            target_path.push_back(sub);
        }
        return error_for(*target, target_path, ErrorKind::help_request, help_page(*target, target_path));
    }

    // Checks each command from the root down, applies defaults and nests the matches.
    MatchResult finish() {
        for (std::size_t depth = 0; depth < levels_.size(); ++depth) {
            Level& level = levels_[depth];
            const Command& command = *level.command;
            const std::span<const Command* const> path(path_.data(), depth + 1);
            const bool is_leaf = depth + 1 == levels_.size();
            if (is_leaf && command.has_subcommands()) {
                if (command.help_when_empty && !level.matches.any_given_on_command_line()) {
                    return error_for(command, path, ErrorKind::help_display, help_page(command, path));
                }
                if (command.subcommand_required) {
                    Error e = error_for(command, path, ErrorKind::missing_subcommand, "");
                    e.message = "'" + e.command_path + "' requires a subcommand but one was not provided";
                    e.tips.push_back("tip: see the subcommands with '" + e.command_path + " help'");
                    return e;
                }
            }
            std::string missing;
            for (const Arg& arg : command.args) {
                if (level.matches.contains(arg.id)) continue;
                if (arg.default_value) {
                    auto parsed = parse_value(arg.kind, *arg.default_value);
                    if (auto* value = std::get_if<Value>(&parsed)) {
                        level.matches.add_value(arg.id, std::move(*value), ValueSource::default_value);
                    }
                } else if (arg.action == Action::set_true) {
                    level.matches.add_value(arg.id, Value{false}, ValueSource::default_value);
                } else if (arg.required) {
                    missing += "\n  " + arg_display(arg);
                }
            }
            if (!missing.empty()) {
                return error_for(command, path, ErrorKind::missing_required_argument,
                                 "the following required arguments were not provided:" + missing);
            }
        }
        while (levels_.size() > 1) {
            Level leaf = std::move(levels_.back());
            levels_.pop_back();
            levels_.back().matches.set_subcommand(std::string(leaf.command->name), std::move(leaf.matches));
        }
        return std::move(levels_.front().matches);
    }

    std::span<const std::string> args_;
    std::size_t position_ = 1;
    bool options_ended_ = false;
    std::vector<Level> levels_;
    std::vector<const Command*> path_;
};

}  // namespace

MatchResult match(const Command& root, std::span<const std::string> args) {
    try {
        return Matcher(root, args).run();
    } catch (const std::bad_alloc&) {
        return error_for(root, std::span<const Command* const>(), ErrorKind::value_error,
                         "out of memory while matching the arguments");
    }
}

}  // namespace argparse
