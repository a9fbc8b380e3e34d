#include "argparse/matches.hpp"

#include <algorithm>

namespace argparse {

Matches::Matches() = default;
Matches::~Matches() = default;
Matches::Matches(Matches&&) noexcept = default;
Matches& Matches::operator=(Matches&&) noexcept = default;

const ArgValue* Matches::find(std::string_view id) const {
    auto it = std::find_if(values_.begin(), values_.end(),
                           [&](const ArgValue& v) { return !v.taken && v.id == id; });
    return it == values_.end() ? nullptr : &*it;
}

void Matches::add_value(std::string_view id, Value value, ValueSource source) {
    values_.push_back(ArgValue{id, source, std::move(value)});
}

void Matches::set_subcommand(std::string name, Matches matches) {
    subcommand_ = std::make_unique<SubcommandMatch>(SubcommandMatch{std::move(name), std::move(matches)});
}

bool Matches::contains(std::string_view id) const { return find(id) != nullptr; }

bool Matches::given_on_command_line(std::string_view id) const {
    const ArgValue* entry = find(id);
    return entry != nullptr && entry->source == ValueSource::command_line;
}

bool Matches::any_given_on_command_line() const {
    return std::any_of(values_.begin(), values_.end(), [](const ArgValue& v) {
        return !v.taken && v.source == ValueSource::command_line;
    });
}

std::optional<std::string_view> Matches::subcommand_name() const {
    if (!subcommand_) return std::nullopt;
    return std::string_view(subcommand_->name);
}

std::vector<Value> Matches::take_values(std::string_view id) {
    std::vector<Value> taken;
    for (ArgValue& entry : values_) {
        if (entry.taken || entry.id != id) continue;
        taken.push_back(std::move(entry.value));
        entry.taken = true;
    }
    return taken;
}

std::optional<Value> Matches::take_first(std::string_view id) {
    std::optional<Value> first;
    for (ArgValue& entry : values_) {
        if (entry.taken || entry.id != id) continue;
        if (!first) first = std::move(entry.value);
        entry.taken = true;
    }
    return first;
}

std::optional<std::pair<std::string, Matches>> Matches::take_subcommand() {
    if (!subcommand_) return std::nullopt;
    std::unique_ptr<SubcommandMatch> taken = std::move(subcommand_);
    return std::make_pair(std::move(taken->name), std::move(taken->matches));
}

}  // namespace argparse
