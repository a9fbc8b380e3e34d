#include "argparse/matches.hpp"

#include <algorithm>

namespace argparse {

Matches::Matches() = default;
Matches::~Matches() = default;
Matches::Matches(Matches&&) noexcept = default;
Matches& Matches::operator=(Matches&&) noexcept = default;

ArgValues* Matches::find(std::string_view id) {
    auto it = std::find_if(args_.begin(), args_.end(), [&](const ArgValues& a) { return a.id == id; });
    return it == args_.end() ? nullptr : &*it;
}

const ArgValues* Matches::find(std::string_view id) const {
    auto it = std::find_if(args_.begin(), args_.end(), [&](const ArgValues& a) { return a.id == id; });
    return it == args_.end() ? nullptr : &*it;
}

void Matches::add_value(std::string_view id, Value value, ValueSource source) {
    ArgValues* entry = find(id);
    if (entry == nullptr) {
        args_.push_back(ArgValues{std::string(id), source, {}});
        entry = &args_.back();
    }
    entry->values.push_back(std::move(value));
}

void Matches::set_subcommand(std::string name, Matches matches) {
    subcommand_ = std::make_unique<SubcommandMatch>(SubcommandMatch{std::move(name), std::move(matches)});
}

bool Matches::contains(std::string_view id) const { return find(id) != nullptr; }

bool Matches::given_on_command_line(std::string_view id) const {
    const ArgValues* entry = find(id);
    return entry != nullptr && entry->source == ValueSource::command_line;
}

bool Matches::any_given_on_command_line() const {
    return std::any_of(args_.begin(), args_.end(),
                       [](const ArgValues& a) { return a.source == ValueSource::command_line; });
}

std::optional<std::string_view> Matches::subcommand_name() const {
    if (!subcommand_) return std::nullopt;
    return std::string_view(subcommand_->name);
}

std::vector<Value> Matches::take_values(std::string_view id) {
    auto it = std::find_if(args_.begin(), args_.end(), [&](const ArgValues& a) { return a.id == id; });
    if (it == args_.end()) return {};
    std::vector<Value> values = std::move(it->values);
    args_.erase(it);
    return values;
}

std::optional<std::pair<std::string, Matches>> Matches::take_subcommand() {
    if (!subcommand_) return std::nullopt;
    std::unique_ptr<SubcommandMatch> taken = std::move(subcommand_);
    return std::make_pair(std::move(taken->name), std::move(taken->matches));
}

}  // namespace argparse
