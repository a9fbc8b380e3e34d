/*
 * Keeps the stock in a map from name to Item and records each successful add or take as text in
 * one journal for the whole process. Both check their arguments first, then change the map, then
 * write the entry, so a refused call leaves map and journal untouched. The mutex covers the
 * journal alone; a Pantry shared between threads needs its own locking.
 */
#include "pantry.hpp"

#include <charconv>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace pantry {
namespace {

struct Journal {
    std::mutex lock;
    std::vector<std::string> entries;
};

// The static is built on the first call, and C++ makes that safe between threads, so there is no
// start-up order to respect.
Journal& shared_journal() {
    static Journal journal;
    return journal;
}

void write_to_journal(std::string entry) {
    Journal& journal = shared_journal();
    const std::lock_guard hold(journal.lock);
    journal.entries.push_back(std::move(entry));
}

}  // namespace

std::string debug_repr(const Item& item) {
    return item.name + " x" + std::to_string(item.count) + " @ " + std::to_string(item.unit_price);
}

void Pantry::add(std::string_view name, int count, double unit_price) {
    if (count < 1) throw std::invalid_argument("count must be at least 1");
    if (unit_price < 0) throw std::invalid_argument("price must not be negative");
    // An existing item is left as it is and a new one starts at 0, so the sum below serves both:
    // adding 3 and then 4 gives 7.
    auto [place, added] = items_.try_emplace(std::string(name), Item{std::string(name), 0, 0.0});
    place->second.count += count;
    // The latest price applies to the earlier pieces too: 2 at 4.0 and then 1 at 5.0 are worth
    // 15.0.
    place->second.unit_price = unit_price;
    write_to_journal("add " + std::to_string(count) + " " + std::string(name));
}

void Pantry::take(std::string_view name, int count) {
    const auto place = items_.find(name);
    if (place == items_.end())
        throw std::out_of_range("no " + std::string(name) + " in the pantry");
    if (place->second.count < count) {
        throw std::out_of_range("not enough " + std::string(name) + ": " +
                                std::to_string(place->second.count) + " left");
    }
    place->second.count -= count;
    // An item that reaches 0 leaves the map, so it disappears from names() and shopping_list() as
    // well.
    if (place->second.count == 0) items_.erase(place);
    write_to_journal("take " + std::to_string(count) + " " + std::string(name));
}

int Pantry::count_of(std::string_view name) const {
    const auto place = items_.find(name);
    return place == items_.end() ? 0 : place->second.count;
}

std::optional<Item> Pantry::find(std::string_view name) const {
    const auto place = items_.find(name);
    if (place == items_.end()) return std::nullopt;
    return place->second;
}

std::vector<std::string> Pantry::names() const {
    std::vector<std::string> names;
    for (const auto& [name, item] : items_) names.push_back(name);
    return names;
}

double Pantry::value() const {
    double total = 0;
    for (const auto& [name, item] : items_) total += item.count * item.unit_price;
    return total;
}

double Pantry::average_price() const {
    int pieces = 0;
    for (const auto& [name, item] : items_) pieces += item.count;
    // Weighted by count: 3 at 0.1 and 7 at 0.2 give 1.7 / 10 = 0.17. The test for 0 avoids
    // dividing by it.
    return pieces == 0 ? 0.0 : value() / pieces;
}

std::string Pantry::shopping_list(int wanted) const {
    std::string list;
    for (const auto& [name, item] : items_) {
        if (item.count < wanted) list += name + ": " + std::to_string(wanted - item.count) + "\n";
    }
    return list;
}

std::optional<int> parse_count(std::string_view text) {
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // from_chars stops without an error at the first character that is no digit, so the end is
    // tested too: "3 " reads 3 but leaves a space.
    if (error != std::errc() || end != text.data() + text.size() || count < 1 || count > 9999) {
        return std::nullopt;
    }
    return count;
}

std::vector<std::string> journal() {
    Journal& journal = shared_journal();
    const std::lock_guard hold(journal.lock);
    // The copy is made before the lock is released, so the caller can read it freely.
    return journal.entries;
}

void clear_journal() {
    Journal& journal = shared_journal();
    const std::lock_guard hold(journal.lock);
    journal.entries.clear();
}

}  // namespace pantry
