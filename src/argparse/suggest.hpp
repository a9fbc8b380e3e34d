#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace argparse {

// The candidate nearest to a mistyped word, when one is close enough to be what was meant.
std::optional<std::string_view> closest_name(std::string_view word,
                                             const std::vector<std::string_view>& candidates);

}  // namespace argparse
