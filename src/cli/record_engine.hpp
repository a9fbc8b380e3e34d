/*
 * Works from the info and fields() of a record, choosing an overload by field kind: ArgField for
 * an argument, SubcommandField for a nested command group. declare_all fills a command table from
 * a variant. For extraction, extract_variant takes the matched subcommand, select_variant finds
 * the record by name and extract reads its fields; a SubcommandField leads back into
 * extract_variant, so nested groups follow the same path. Failures travel up as CommandParseError
 * values, and rendering descends into groups through debug_repr.
 */
#pragma once

// The one generic routine per concern that serves every record: declare it to the parser,
// extract it from the matches, render it for diagnostics.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "mirrel/argparse/command.hpp"
#include "mirrel/argparse/matches.hpp"
#include "mirrel/cli/cli.hpp"
#include "mirrel/cli/declaration.hpp"
#include "mirrel/debugrepr/render.hpp"
#include "mirrel/debugrepr/utf8.hpp"

namespace mirrel::engine {

using namespace ::mirrel::detail;

// Defined in parse.cpp, so code that instantiates the extraction templates must link with it.
CommandParseError extraction_error(argparse::ErrorKind kind, std::string message);

template <class Variant>
void declare_all(std::span<argparse::Command> out, std::span<const argparse::Command> nested);

// Declared ahead because the calls form a loop: read_field for a group calls this, and this
// reaches read_field again through extract.
template <class Variant>
std::variant<Variant, CommandParseError> extract_variant(argparse::Matches& matches);

// --- declare -------------------------------------------------------------------------------

template <class Record, class T>
constexpr void declare_field(argparse::Command&, const ArgField<Record, T>&) {}

// A record with a group needs a further word, so its command demands a subcommand and shows help
// when given nothing. The overload above is empty because arg_table already supplies plain
// arguments.
template <class Record, class Group>
constexpr void declare_field(argparse::Command& command, const SubcommandField<Record, Group>&) {
    command.subcommand_required = true;
    command.help_when_empty = true;
}

template <class F>
inline constexpr bool is_subcommand_field = false;
template <class Record, class Group>
inline constexpr bool is_subcommand_field<SubcommandField<Record, Group>> = true;

template <class Record>
inline constexpr bool has_subcommand_group = std::apply(
    [](const auto&... f) {
        // decay_t strips the const reference from the lambda parameter; without it the
        // specialisation for SubcommandField would not match. The closing false is the answer for
        // a record with no fields.
        return (is_subcommand_field<std::decay_t<decltype(f)>> || ... || false);
    },
    detail::fields_of<Record>());

// Everything a record declares but its group's subcommands, worked out at compile time.
template <class Record>
constexpr argparse::Command declare() {
    argparse::Command command{
        .name = Record::info.word,
        .about = Record::info.about,
        .hidden = Record::info.hidden,
        .aliases = Record::info.aliases,
        .args = arg_table<Record>,
    };
    // if constexpr keeps group_table from being instantiated for a record without fields.
    if constexpr (has_fields<Record>()) command.groups = group_table<Record>;
    std::apply([&](const auto&... f) { (declare_field(command, f), ...); },
               detail::fields_of<Record>());
    return command;
}

// Shared constant per record. declare_all copies it and sets subcommands on the copy, so the
// constant itself stays unchanged.
template <class Record>
inline constexpr argparse::Command declaration = declare<Record>();

// Declares the alternatives of a variant into `out`, in position order; `nested` holds the
// declared commands of the subcommand group of a record that has one.
template <class Variant>
void declare_all(std::span<argparse::Command> out, std::span<const argparse::Command> nested) {
    using Base = typename Variant::variant;
    // Needs a slot in `out` for each alternative, since indexes 0 to size - 1 are written. The
    // first fold replaces whole entries, so the nested group has to be set by the second; the
    // other way round it would be overwritten.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((out[I] = declaration<std::variant_alternative_t<I, Base>>), ...);
        ((has_subcommand_group<std::variant_alternative_t<I, Base>>
              ? void(out[I].subcommands = nested)
              : void()),
         ...);
    }
    (std::make_index_sequence<std::variant_size_v<Base>>{});
}

// --- extract -------------------------------------------------------------------------------

// The value the matches hold for a field of type T: texts and paths as views of the words.
template <class T>
struct Matched {
    using type = T;
};
template <>
struct Matched<std::string> {
    using type = std::string_view;
};
template <>
struct Matched<std::filesystem::path> {
    using type = argparse::PathWord;
};
// The wrappers inherit the mapping of their element: optional<string> is read as a string_view,
// and vector<path> would be read as a PathWord.
template <class T>
struct Matched<std::optional<T>> : Matched<T> {};
template <class T>
struct Matched<std::vector<T>> : Matched<T> {};

// A matched value made the field's own: the one place a text is copied.
template <class T>
T materialise(const typename Matched<T>::type& value) {
    // Paths need a conversion that can fail; value_or turns a failure into an empty path instead
    // of an error.
    if constexpr (std::is_same_v<T, std::filesystem::path>) {
        // The parser has refused the words that name no path here.
        return debugrepr::path_from_utf8(value.native).value_or(std::filesystem::path());
    } else {
        // Spelled as an explicit construction because std::string does not convert implicitly from
        // a string_view.
        return T(value);
    }
}

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_vector = false;
template <class T>
inline constexpr bool is_vector<std::vector<T>> = true;

template <class Record, class T>
std::optional<CommandParseError> read_field(Record& record, const ArgField<Record, T>& field,
                                            argparse::Matches& matches) {
    using Value = typename Matched<T>::type;
    // A reference into the record, so the branches below write straight to the member.
    T& target = record.*field.member;
    // A list may be empty, so this branch has no failure: zero words leave the vector with no
    // elements.
    if constexpr (is_vector<T>) {
        // Reserved once at its final size; each word is copied once, straight into its place.
        target.reserve(matches.count(field.arg.id));
        matches.take_each<Value>(field.arg.id,
                                 [&](const Value& value) { target.emplace_back(value); });
    } else if constexpr (is_optional<T>) {
        if (auto value = matches.take_one<Value>(field.arg.id)) {
            target.emplace(materialise<typename T::value_type>(*value));
        } else {
            // Clears whatever the member's own initialiser may have set, so nullopt reliably means
            // that the argument was absent.
            target.reset();
        }
    } else {
        // Covers plain members, bools and numbers included. Absence is an error here, so unset
        // flags and declared defaults must already be present in the matches; the member's
        // initialiser is not used as a fallback.
        std::optional<Value> value = matches.take_one<Value>(field.arg.id);
        if (!value) {
            return extraction_error(
                argparse::ErrorKind::missing_required_argument,
                "the following required argument was not provided: " + std::string(field.arg.id));
        }
        target = materialise<T>(*value);
    }
    return std::nullopt;
}

template <class Record, class Group>
std::optional<CommandParseError> read_field(Record& record,
                                            const SubcommandField<Record, Group>& field,
                                            argparse::Matches& matches) {
    // `matches` already belongs to the enclosing record's command, so this takes the subcommand
    // one level further down.
    auto group = extract_variant<Group>(matches);
    if (auto* error = std::get_if<CommandParseError>(&group)) return std::move(*error);
    record.*field.member = std::move(std::get<Group>(group));
    return std::nullopt;
}

// Fields are read in declaration order; the first that fails ends the extraction.
template <class Record>
std::variant<Record, CommandParseError> extract(argparse::Matches& matches) {
    // The braces give members without an initialiser a zero or empty value before any field is
    // read.
    Record record{};
    std::optional<CommandParseError> failure;
    // A fold cannot break out early, so each step tests `failure` first. Both arms of the
    // conditional are cast to void to share a type. For a Setup whose id is missing, mode is not
    // read and the id error is returned.
    std::apply(
        [&](const auto&... field) {
            ((failure ? void() : void(failure = read_field(record, field, matches))), ...);
        },
        detail::fields_of<Record>());
    if (failure) return std::move(*failure);
    return record;
}

// Alternatives are tried in position order; the first whose word equals the name wins.
template <class Variant, std::size_t I = 0>
std::variant<Variant, CommandParseError> select_variant(std::string_view name,
                                                        argparse::Matches& matches) {
    using Base = typename Variant::variant;
    // Ends the recursion once the alternatives are used up. It must be if constexpr, because
    // variant_alternative_t does not compile for an index equal to the size.
    if constexpr (I == std::variant_size_v<Base>) {
        return extraction_error(argparse::ErrorKind::invalid_subcommand,
                                "the subcommand '" + std::string(name) + "' wasn't recognized");
    } else {
        using Record = std::variant_alternative_t<I, Base>;
        // A mismatch moves on to the next index, so a name is compared with one info.word after
        // another until one fits.
        if (Record::info.word != name) return select_variant<Variant, I + 1>(name, matches);
        auto record = extract<Record>(matches);
        if (auto* error = std::get_if<CommandParseError>(&record)) return std::move(*error);
        return Variant{std::move(std::get<Record>(record))};
    }
}

template <class Variant>
std::variant<Variant, CommandParseError> extract_variant(argparse::Matches& matches) {
    // Yields the subcommand's name together with its own matches, or nothing when no subcommand
    // was matched.
    auto subcommand = matches.take_subcommand();
    if (!subcommand) {
        return extraction_error(argparse::ErrorKind::missing_subcommand,
                                "a subcommand is required but one was not provided");
    }
    // Passes on the inner matches, not the outer ones, since the record's arguments were given
    // after its command word. They live in `subcommand`, which outlasts the call.
    return select_variant<Variant>(subcommand->first, subcommand->second);
}

// --- render --------------------------------------------------------------------------------

template <class Record, class T>
std::string render_field(const Record& record, const ArgField<Record, T>& field) {
    return std::string(field.arg.id) + ": " + debugrepr::render(record.*field.member);
}

template <class Record, class Group>
std::string render_field(const Record& record, const SubcommandField<Record, Group>& field) {
    // Calls the debug_repr overload for the group's variant, which renders the record held inside.
    return std::string(field.id) + ": " + debug_repr(record.*field.member);
}

template <class Record>
std::string render(const Record& record) {
    // Starts with the variant name, not the command word: a NewAlarm prints as `NewAlarm {
    // self_id: ..., time_spec: ... }` with its other fields following, while a record without
    // fields stops after the name.
    std::string out(Record::info.variant);
    if constexpr (has_fields<Record>()) {
        out += " { ";
        // Cleared after the first field is appended, so ", " goes between fields and not before
        // the first.
        bool first = true;
        std::apply(
            [&](const auto&... field) {
                ((out += (first ? "" : ", ") + render_field(record, field), first = false), ...);
            },
            detail::fields_of<Record>());
        out += " }";
    }
    return out;
}

}  // namespace mirrel::engine
