/*
 * Holds what was matched for one command, with a chosen subcommand's matches nested below it. Each
 * argument id has one slot, whose values form a chain of indexes through the shared entries_, so
 * values of different arguments may be added interleaved. Lookups go through find, which treats a
 * taken slot as absent until a value is added for that id again.
 */
#include "mirrel/argparse/matches.hpp"

#include <algorithm>

namespace argparse {

Matches::Matches() = default;
Matches::~Matches() = default;
Matches::Matches(Matches&&) noexcept = default;
Matches& Matches::operator=(Matches&&) noexcept = default;

const Matches::Slot* Matches::find(std::string_view id) const {
    for (const Slot& slot : slots_) {
        if (slot.id == id) return slot.taken ? nullptr : &slot;
    }
    return nullptr;
}

void Matches::reserve(std::size_t arguments, std::size_t values) {
    slots_.reserve(slots_.size() + arguments);
    entries_.reserve(entries_.size() + values);
}

void Matches::add_value(std::string_view id, Value value, ValueSource source) {
    add_entry(id, Entry{value, {}, no_entry}, 1, source);
}

void Matches::add_texts(std::string_view id, std::span<const std::string_view> words,
                        ValueSource source) {
    // An empty run would otherwise create a slot with a count of 0, and the id would read as
    // given.
    if (words.empty()) return;
    add_entry(id, Entry{Value{}, words, no_entry}, words.size(), source);
}

void Matches::add_entry(std::string_view id, Entry entry, std::size_t values, ValueSource source) {
    const auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(entry);
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.id == id; });
    if (it == slots_.end() || it->taken) {
        // Reusing a taken slot keeps ids unique in slots_; the new chain starts at this entry and
        // leaves the old ones unlinked.
        Slot& slot = it == slots_.end() ? slots_.emplace_back() : *it;
        slot = Slot{id, source, false, index, index, values};
        return;
    }
    // Appends at the tail, keeping the order of adding. One value followed by a run of three words
    // makes two entries but a count of 4.
    entries_[it->last].next = index;
    it->last = index;
    it->count += values;
}

void Matches::set_subcommand(std::string_view name, Matches matches) {
    subcommand_ = std::make_unique<SubcommandMatch>(SubcommandMatch{name, std::move(matches)});
}

// The source is that of the slot's first value; values appended later leave it unchanged.
bool Matches::given_on_command_line(std::string_view id) const {
    const Slot* slot = find(id);
    return slot != nullptr && slot->source == ValueSource::command_line;
}

bool Matches::any_given_on_command_line() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const Slot& slot) {
        return !slot.taken && slot.source == ValueSource::command_line;
    });
}

std::optional<std::string_view> Matches::subcommand_name() const {
    if (!subcommand_) return std::nullopt;
    return subcommand_->name;
}

std::size_t Matches::count(std::string_view id) const {
    const Slot* slot = find(id);
    return slot == nullptr ? 0 : slot->count;
}

std::vector<Value> Matches::take_values(std::string_view id) {
    std::vector<Value> taken;
    taken.reserve(count(id));
    take_each<Value>(id, [&](const Value& value) { taken.push_back(value); });
    return taken;
}

std::optional<std::pair<std::string_view, Matches>> Matches::take_subcommand() {
    if (!subcommand_) return std::nullopt;
    // Moving the pointer out empties subcommand_, so a second call returns nullopt.
    std::unique_ptr<SubcommandMatch> taken = std::move(subcommand_);
    return std::make_pair(taken->name, std::move(taken->matches));
}

}  // namespace argparse
