#pragma once

// The declaration machinery of the grammar. A record (one variant of Commands or LiveCommands)
// describes itself with static data: its subcommand word, variant name, about text, visibility,
// hidden aliases, and a `fields()` table (none when it has no fields) that ties each member to its
// argument's form; the argument's value name and long name follow from its id. How a field
// is declared to the parser and read back follows from its C++ type (FieldType below), so one
// generic routine per concern (declare, extract, render) serves every record.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "mirrel/argparse/command.hpp"

namespace mirrel {

// How one field appears on the command line. A field with neither a long nor a short name is
// positional, numbered in field order. Names follow from the id: the value name is the id in
// upper case (SESSION_ID), the long option the id with hyphens (--session-id).
struct ArgForm {
    std::string_view id;
    bool long_option = false;  // an option named after the id
    char short_name = '\0';
    std::optional<std::string_view> default_value{};
    std::string_view help{};
    bool trailing = false;  // lists only: every word after the first value belongs to the list
    std::string_view long_name{};   // only for a long option whose name does not follow the id
    std::string_view value_name{};  // only for a value name that does not follow the id
};

// What a record declares about its subcommand besides its fields.
struct SubcommandInfo {
    std::string_view word;     // the subcommand word, e.g. "cleanup-session"
    std::string_view variant;  // the variant name, e.g. "CleanupSession"
    std::string_view about;
    bool hidden = false;
    std::span<const std::string_view> aliases{};  // hidden aliases
};

// The machinery behind field() and the generic routines; records never name it.
namespace detail {

// The record types a field may have, with the parser settings each one implies.
template <class T>
struct FieldType;

template <>
struct FieldType<std::string> {
    static constexpr auto kind = argparse::ValueKind::text;
    static constexpr auto action = argparse::Action::set;
    static constexpr bool optional = false;
};
template <>
struct FieldType<std::optional<std::string>> {
    static constexpr auto kind = argparse::ValueKind::text;
    static constexpr auto action = argparse::Action::set;
    static constexpr bool optional = true;
};
template <>
struct FieldType<bool> {
    static constexpr auto kind = argparse::ValueKind::flag;
    static constexpr auto action = argparse::Action::set_true;
    static constexpr bool optional = false;
};
template <>
struct FieldType<std::uint64_t> {
    static constexpr auto kind = argparse::ValueKind::u64;
    static constexpr auto action = argparse::Action::set;
    static constexpr bool optional = false;
};
template <>
struct FieldType<std::optional<std::uint64_t>> {
    static constexpr auto kind = argparse::ValueKind::u64;
    static constexpr auto action = argparse::Action::set;
    static constexpr bool optional = true;
};
template <>
struct FieldType<std::uint32_t> {
    static constexpr auto kind = argparse::ValueKind::u32;
    static constexpr auto action = argparse::Action::set;
    static constexpr bool optional = false;
};
template <>
struct FieldType<std::optional<std::filesystem::path>> {
    static constexpr auto kind = argparse::ValueKind::path;
    static constexpr auto action = argparse::Action::set;
    static constexpr bool optional = true;
};
template <>
struct FieldType<std::vector<std::string>> {
    static constexpr auto kind = argparse::ValueKind::text;
    static constexpr auto action = argparse::Action::append;
    static constexpr bool optional = true;
};

// One argument field: the member it fills and the parser argument it is declared as. Names
// that follow from the id are filled in when the record's argument table is made.
template <class Record, class T>
struct ArgField {
    T Record::*member;
    argparse::Arg arg;
    bool long_name_from_id = false;
    bool value_name_from_id = false;
};

}  // namespace detail

template <class Record, class T>
constexpr detail::ArgField<Record, T> field(T Record::*member, ArgForm form) {
    using Type = detail::FieldType<T>;
    constexpr bool is_list = Type::action == argparse::Action::append;
    argparse::Arg arg{
        .id = form.id,
        .long_name = form.long_name,
        .short_name = form.short_name,
        .value_name = form.value_name,
        .kind = Type::kind,
        .action = Type::action,
        // Flags always hold a value and lists may be empty; other non-optional fields are
        // required unless a default stands in.
        .required = !Type::optional && Type::kind != argparse::ValueKind::flag &&
                    !form.default_value.has_value(),
        .default_value = form.default_value,
        .help = form.help,
        .one_or_more = is_list,
        .trailing = is_list && form.trailing,
    };
    return {member, arg, form.long_option && form.long_name.empty(), form.value_name.empty()};
}

namespace detail {

// A field filled by a subcommand group instead of an argument (the `command` of `live`).
template <class Record, class Group>
struct SubcommandField {
    Group Record::*member;
    std::string_view id;
};

}  // namespace detail

template <class Record, class Group>
constexpr detail::SubcommandField<Record, Group> subcommand_field(Group Record::*member,
                                                                  std::string_view id) {
    return {member, id};
}

namespace detail {

template <class F>
struct is_arg_field : std::false_type {};
template <class Record, class T>
struct is_arg_field<ArgField<Record, T>> : std::true_type {};

template <class Record, class T>
constexpr argparse::Arg arg_of(const ArgField<Record, T>& f) {
    return f.arg;
}
template <class Record, class Group>
constexpr argparse::Arg arg_of(const SubcommandField<Record, Group>&) {
    return {};
}

// A record's fields; a record without fields need not declare any.
template <class Record>
constexpr auto fields_of() {
    if constexpr (requires { Record::fields(); }) {
        return Record::fields();
    } else {
        return std::tuple<>{};
    }
}

// The argument fields of a record, in field order, with their parser arguments as declared.
template <class Record>
constexpr auto declared_args() {
    return std::apply(
        [](auto... f) {
            constexpr std::size_t count = (0 + ... + (is_arg_field<decltype(f)>::value ? 1 : 0));
            struct Declared {
                argparse::Arg arg;
                bool long_name_from_id;
                bool value_name_from_id;
            };
            std::array<Declared, count> out{};
            [[maybe_unused]] std::size_t i = 0;
            (
                [&] {
                    if constexpr (is_arg_field<decltype(f)>::value) {
                        out[i++] = {f.arg, f.long_name_from_id, f.value_name_from_id};
                    }
                }(),
                ...);
            return out;
        },
        fields_of<Record>());
}

// Names worked out from an argument id, kept in static storage for the argument table to view.
inline constexpr std::size_t longest_id = 40;

struct DerivedNames {
    std::array<char, longest_id> value_name{};  // SESSION_ID
    std::array<char, longest_id> long_name{};   // session-id
    std::size_t size = 0;
};

// Not constexpr: reaching it while the names are worked out at compile time stops the build there,
// also in builds without exceptions.
inline void argument_id_longer_than_longest_id() {
    std::abort();
}

constexpr DerivedNames derive_names(std::string_view id) {
    if (id.size() > longest_id) argument_id_longer_than_longest_id();
    DerivedNames names;
    names.size = id.size();
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        names.value_name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        names.long_name[i] = c == '_' ? '-' : c;
    }
    return names;
}

template <class Record>
constexpr auto make_derived_names() {
    constexpr auto declared = declared_args<Record>();
    std::array<DerivedNames, declared.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = derive_names(declared[i].arg.id);
    return names;
}

template <class Record>
inline constexpr auto derived_names = make_derived_names<Record>();

// The static argument table and argument group of a record, built at compile time from its
// fields so the parser can view them without copying.
template <class Record>
constexpr auto make_arg_table() {
    constexpr auto declared = declared_args<Record>();
    std::array<argparse::Arg, declared.size()> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = declared[i].arg;
        const DerivedNames& names = derived_names<Record>[i];
        if (declared[i].value_name_from_id) {
            table[i].value_name = std::string_view(names.value_name.data(), names.size);
        }
        if (declared[i].long_name_from_id) {
            table[i].long_name = std::string_view(names.long_name.data(), names.size);
        }
    }
    return table;
}

template <class Record>
inline constexpr auto arg_table = make_arg_table<Record>();

template <class Record>
constexpr auto make_group_members() {
    std::array<std::string_view, arg_table<Record>.size()> members{};
    for (std::size_t i = 0; i < members.size(); ++i) members[i] = arg_table<Record>[i].id;
    return members;
}

template <class Record>
inline constexpr auto group_members = make_group_members<Record>();

template <class Record>
inline constexpr std::array<argparse::Group, 1> group_table{
    argparse::Group{.id = Record::info.variant, .members = group_members<Record>}};

template <class Record>
constexpr bool has_fields() {
    return std::tuple_size_v<decltype(fields_of<Record>())> > 0;
}

}  // namespace detail
}  // namespace mirrel
