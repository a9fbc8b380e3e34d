#pragma once

// Declarations: plain, read-only data describing a command tree. A command views its strings,
// argument tables and subcommands; whoever builds a tree owns the storage they live in, so
// building one costs no allocation at all.

#include <optional>
#include <span>
#include <string_view>

namespace argparse {

// How a value is parsed while matching; the matches then hold the typed value.
enum class ValueKind {
    text,  // any word that is valid UTF-8
    path,  // any non-empty word, UTF-8 or not
    u64,   // decimal 0..=18446744073709551615, optional leading '+'
    u32,   // read as a signed decimal, then checked to lie in 0..=4294967295
    flag,  // no value: true when given
};

enum class Action {
    set,       // one value; a second occurrence is an error
    set_true,  // a flag: true when given, false otherwise
    append,    // every value of every occurrence, in command-line order
};

struct Arg {
    std::string_view id;
    std::string_view long_name{};  // without the leading "--"; empty for none
    char short_name = '\0';        // '\0' for none
    std::string_view value_name{};
    ValueKind kind = ValueKind::text;
    Action action = Action::set;
    bool required = false;
    std::optional<std::string_view> default_value{};
    std::string_view help{};
    bool one_or_more = false;  // a positional that takes one or more values per occurrence
    bool trailing = false;     // once it has a value, every later word is one more value
    std::span<const std::string_view> choices{};  // when not empty, the only words accepted

    bool is_positional() const { return long_name.empty() && short_name == '\0'; }
    bool takes_value() const { return kind != ValueKind::flag; }
};

// An argument group: documents which arguments belong together. Groups never change matching.
struct Group {
    std::string_view id;
    std::span<const std::string_view> members{};
    bool multiple = true;
    bool required = false;
};

struct Command {
    std::string_view name;
    std::string_view about{};
    std::string_view version{};  // non-empty: the command accepts -V/--version
    bool hidden = false;
    std::span<const std::string_view> aliases{};  // hidden aliases: matched, never shown
    std::span<const Arg> args{};
    std::span<const Group> groups{};
    std::span<const Command> subcommands{};
    bool subcommand_required = false;
    bool help_when_empty = false;  // nothing given at all: fail with this command's help

    bool has_subcommands() const { return !subcommands.empty(); }
    const Command* find_subcommand(std::string_view word) const;
    const Arg* find_arg(std::string_view id) const;
};

// The automatic `help` subcommand of every command that has subcommands.
inline constexpr std::string_view help_subcommand_name = "help";
inline constexpr std::string_view help_subcommand_about =
    "Print this message or the help of the given subcommand(s)";

// The automatic -h/--help of every command and -V/--version of a command with a version.
inline constexpr std::string_view help_flag_help = "Print help";
inline constexpr std::string_view version_flag_help = "Print version";

}  // namespace argparse
