#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace argparse {

// The candidate nearest to a mistyped word, when one is close enough to be what was meant. The
// word itself is never a candidate: offering what was typed helps nobody.
std::optional<std::string_view> closest_name(std::string_view word,
                                             std::span<const std::string_view> candidates);

}  // namespace argparse
