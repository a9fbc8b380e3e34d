#pragma once

// The outcome of a successful match: per command, typed values by argument id (each argument
// marked as given or defaulted) and the matched subcommand with its own matches. Texts and paths
// are views into the caller's argument vector, which must outlive the matches; extraction takes
// values out as it reads them and makes each text its own exactly once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace argparse {

// A path as matched: the word itself, which need not be text. Extraction makes the path.
struct PathWord {
    std::string_view native;
    bool operator==(const PathWord&) const = default;
};

using Value = std::variant<bool, std::string_view, PathWord, std::uint64_t, std::uint32_t>;

enum class ValueSource { default_value, command_line };

struct SubcommandMatch;

class Matches {
  public:
    Matches();
    ~Matches();
    Matches(Matches&&) noexcept;
    Matches& operator=(Matches&&) noexcept;
    Matches(const Matches&) = delete;
    Matches& operator=(const Matches&) = delete;

    // Adds one value of `id`. The id and any text are viewed, not copied: they must outlive the
    // matches (the matcher passes the declaration's own id and the caller's words).
    void add_value(std::string_view id, Value value, ValueSource source);
    // Adds texts of `id` in a row, viewing the run of words itself (which must outlive the
    // matches): a trailing list costs one entry however long it is.
    void add_texts(std::string_view id, std::span<const std::string_view> words,
                   ValueSource source);
    // The subcommand's name is viewed too (the matcher passes its declared name).
    void set_subcommand(std::string_view name, Matches matches);

    // Room for this many more arguments and values without another allocation.
    void reserve(std::size_t arguments, std::size_t values);

    bool contains(std::string_view id) const { return find(id) != nullptr; }
    bool given_on_command_line(std::string_view id) const;
    bool any_given_on_command_line() const;
    std::optional<std::string_view> subcommand_name() const;
    // How many values the argument holds.
    std::size_t count(std::string_view id) const;

    // Removes the argument and calls each(value) for each of its values of type T (or every
    // value, for T = Value), in command-line order.
    template <class T, class Each>
    void take_each(std::string_view id, Each&& each) {
        Slot* slot = find(id);
        if (slot == nullptr) return;
        slot->taken = true;
        for (std::uint32_t i = slot->first; i != no_entry; i = entries_[i].next) {
            const Entry& entry = entries_[i];
            if (!entry.texts.empty()) {
                if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, std::string_view>) {
                    for (std::string_view text : entry.texts) each(text);
                }
            } else if constexpr (std::is_same_v<T, Value>) {
                each(entry.value);
            } else if (const T* value = std::get_if<T>(&entry.value)) {
                each(*value);
            }
        }
    }

    // Removes the argument and returns its first value, if it has one of type T.
    template <class T>
    std::optional<T> take_one(std::string_view id) {
        Slot* slot = find(id);
        if (slot == nullptr) return std::nullopt;
        slot->taken = true;
        const Entry& first = entries_[slot->first];
        if constexpr (std::is_same_v<T, std::string_view>) {
            if (!first.texts.empty()) return first.texts.front();
        }
        if (const T* value = std::get_if<T>(&first.value)) return *value;
        return std::nullopt;
    }

    // Removes the argument and returns all its values of type T, in command-line order.
    template <class T>
    std::vector<T> take_all(std::string_view id) {
        std::vector<T> out;
        out.reserve(count(id));
        take_each<T>(id, [&](const T& value) { out.push_back(value); });
        return out;
    }

    // Removes the argument and returns its values as the matcher typed them.
    std::vector<Value> take_values(std::string_view id);

    // Removes the matched subcommand and returns its name with its own matches.
    std::optional<std::pair<std::string_view, Matches>> take_subcommand();

  private:
    static constexpr std::uint32_t no_entry = UINT32_MAX;

    // One argument that has values; its values are chained through the entries.
    struct Slot {
        std::string_view id;
        ValueSource source;
        bool taken;
        std::uint32_t first;
        std::uint32_t last;
        std::size_t count;
    };
    // One value, or when `texts` is not empty, that run of texts.
    struct Entry {
        Value value;
        std::span<const std::string_view> texts;
        std::uint32_t next;
    };

    void add_entry(std::string_view id, Entry entry, std::size_t values, ValueSource source);

    const Slot* find(std::string_view id) const;
    Slot* find(std::string_view id) {
        return const_cast<Slot*>(static_cast<const Matches*>(this)->find(id));
    }

    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    std::unique_ptr<SubcommandMatch> subcommand_;
};

struct SubcommandMatch {
    std::string_view name;
    Matches matches;
};

}  // namespace argparse
