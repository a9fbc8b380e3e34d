#pragma once

// The outcome of a successful match: per command, typed values by argument id (each marked as
// given or defaulted) and the matched subcommand with its own matches. Extraction takes values out
// as it reads them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace argparse {

using Value = std::variant<bool, std::string, std::filesystem::path, std::uint64_t, std::uint32_t>;

enum class ValueSource { default_value, command_line };

// One value of one argument. All values of a command live in one flat list, in the order they
// were matched, so a match costs one allocation however many arguments it holds. Taking a value
// marks it taken rather than shifting the rest.
struct ArgValue {
    std::string_view id;  // views the declaration's id, which outlives the matches
    ValueSource source = ValueSource::command_line;
    Value value;
    bool taken = false;
};

class Matches;

struct SubcommandMatch;

class Matches {
public:
    Matches();
    ~Matches();
    Matches(Matches&&) noexcept;
    Matches& operator=(Matches&&) noexcept;
    Matches(const Matches&) = delete;
    Matches& operator=(const Matches&) = delete;

    // Adds one value of `id`. The id is viewed, not copied: it must outlive the matches (the
    // matcher passes the declaration's own id).
    void add_value(std::string_view id, Value value, ValueSource source);
    void set_subcommand(std::string name, Matches matches);

    bool contains(std::string_view id) const;
    bool given_on_command_line(std::string_view id) const;
    bool any_given_on_command_line() const;
    std::optional<std::string_view> subcommand_name() const;

    // Removes the argument and returns its first value, if it has one of type T.
    template <class T>
    std::optional<T> take_one(std::string_view id) {
        std::optional<Value> first = take_first(id);
        if (!first) return std::nullopt;
        if (T* value = std::get_if<T>(&*first)) return std::move(*value);
        return std::nullopt;
    }

    // Removes the argument and returns all its values of type T, in command-line order.
    template <class T>
    std::vector<T> take_all(std::string_view id) {
        std::vector<T> out;
        for (Value& value : take_values(id)) {
            if (T* typed = std::get_if<T>(&value)) out.push_back(std::move(*typed));
        }
        return out;
    }

    // Removes the argument and returns its values as the matcher typed them.
    std::vector<Value> take_values(std::string_view id);

    // Removes the matched subcommand and returns its name with its own matches.
    std::optional<std::pair<std::string, Matches>> take_subcommand();

    // Room for this many values without another allocation.
    void reserve(std::size_t values) { values_.reserve(values); }

private:
    std::optional<Value> take_first(std::string_view id);
    const ArgValue* find(std::string_view id) const;

    std::vector<ArgValue> values_;
    std::unique_ptr<SubcommandMatch> subcommand_;
};

struct SubcommandMatch {
    std::string name;
    Matches matches;
};

}  // namespace argparse
