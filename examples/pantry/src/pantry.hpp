#pragma once

// A pantry: what is in stock, what it is worth, and the log of what came and went. Small enough
// to read in a minute; its tests (tests/) show every way the runner has of checking code.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pantry {

struct Item {
    std::string name;
    int count = 0;
    double unit_price = 0.0;

    friend bool operator==(const Item&, const Item&) = default;
};

// How a failed check shows an Item: found next to the type by the runner's value rendering.
std::string debug_repr(const Item& item);

class Pantry {
  public:
    // Throws std::invalid_argument for a count below 1 or a negative price.
    void add(std::string_view name, int count, double unit_price);
    // Throws std::out_of_range for an item it does not hold, or holds too few of.
    void take(std::string_view name, int count);

    int count_of(std::string_view name) const;  // 0 for an item it does not hold
    std::optional<Item> find(std::string_view name) const;
    std::vector<std::string> names() const;       // in alphabetical order
    double value() const;                         // the sum of count times unit price
    double average_price() const;                 // per piece; 0 when empty
    std::string shopping_list(int wanted) const;  // "NAME: N\n" for each item below `wanted`

  private:
    std::map<std::string, Item, std::less<>> items_;
};

// A count as a person types it: digits only, 1 to 9999; nothing otherwise.
std::optional<int> parse_count(std::string_view text);

// Every add and take of every Pantry in the process, in order ("add 3 tea"). Shared by the whole
// program, as loggers and caches are: safe from any thread, but a test that reads it expects only
// its own entries there, so it must not run beside tests that add or take.
std::vector<std::string> journal();
void clear_journal();

}  // namespace pantry
