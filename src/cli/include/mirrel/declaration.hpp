#pragma once

// The declaration machinery of the grammar. A record (one variant of Commands or LiveCommands)
// describes itself with static data: its subcommand word, variant name, about text, visibility,
// hidden aliases, and a `fields()` table that ties each member to its argument's form. How a field
// is declared to the parser and read back follows from its C++ type (FieldType below), so one
// generic routine per concern (declare, extract, render) serves every record.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "argparse/command.hpp"

namespace mirrel {

// How one field appears on the command line. A field with neither long nor short name is
// positional, numbered in field order.
struct ArgForm {
    std::string_view id;
    std::string_view value_name;
    std::string_view long_name{};
    char short_name = '\0';
    std::optional<std::string_view> default_value{};
    std::string_view help{};
    bool trailing = false;  // lists only: every word after the first value belongs to the list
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

// One argument field: the member it fills and the parser argument it is declared as.
template <class Record, class T>
struct ArgField {
    T Record::*member;
    argparse::Arg arg;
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
    return {member, arg};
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

// The static argument table and argument group of a record, built at compile time from its
// fields so the parser can view them without copying.
template <class Record>
constexpr auto make_arg_table() {
    constexpr auto fields = Record::fields();
    return std::apply(
        [](auto... f) {
            std::array<argparse::Arg, (0 + ... + (is_arg_field<decltype(f)>::value ? 1 : 0))>
                table{};
            std::size_t i = 0;
            ((is_arg_field<decltype(f)>::value ? void(table[i++] = arg_of(f)) : void()), ...);
            return table;
        },
        fields);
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
    return std::tuple_size_v<decltype(Record::fields())> > 0;
}

}  // namespace detail
}  // namespace mirrel
