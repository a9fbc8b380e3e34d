#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace argparse {

// The candidate nearest to a mistyped word, when one is close enough to be what was meant. The
// word itself is never a candidate: offering what was typed helps nobody.
std::optional<std::string_view> closest_name(std::string_view word,
                                             std::span<const std::string_view> candidates);

// "tip: a similar <noun> exists: '<prefix><name>'" for the nearest candidate, if there is one.
// The candidates must be names the command at hand accepts where the word stood.
std::optional<std::string> similar_name_tip(std::string_view noun, std::string_view prefix,
                                            std::string_view word,
                                            std::span<const std::string_view> candidates);

}  // namespace argparse
