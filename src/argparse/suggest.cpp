#include "suggest.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <string>

namespace argparse {
namespace {

// The longest word a suggestion is searched for; longer words are no typos of a name.
constexpr std::size_t longest_typo = 64;

// Edit distance counting a swap of two neighbours as one edit (optimal string alignment). The
// rows run along `b`, which is at most `longest_typo` long, so they live on the stack: this runs
// once per candidate name on every mistyped word.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    using Row = std::array<std::size_t, longest_typo + 1>;
    Row rows[3];
    Row* two_back = &rows[0];
    Row* previous = &rows[1];
    Row* current = &rows[2];
    std::iota(previous->begin(), previous->begin() + b.size() + 1, std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        (*current)[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            (*current)[j] =
                std::min({(*previous)[j] + 1, (*current)[j - 1] + 1, (*previous)[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                (*current)[j] = std::min((*current)[j], (*two_back)[j - 2] + 1);
            }
        }
        std::swap(two_back, previous);
        std::swap(previous, current);
    }
    return (*previous)[b.size()];
}

}  // namespace

std::optional<std::string_view> closest_name(std::string_view word,
                                             std::span<const std::string_view> candidates) {
    // Words this long are matched by hand-typed names only; anything longer is no typo.
    if (word.empty() || word.size() > longest_typo) return std::nullopt;
    const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(3, word.size() / 3));
    std::optional<std::string_view> best;
    std::size_t best_distance = allowed + 1;
    for (std::string_view candidate : candidates) {
        if (candidate == word) continue;
        // The distance is at least the difference in length: skip candidates that cannot win
        // before paying for the full table.
        const std::size_t length_gap = word.size() > candidate.size()
                                           ? word.size() - candidate.size()
                                           : candidate.size() - word.size();
        if (length_gap >= best_distance) continue;
        // The distance is symmetric; the word goes second because its length is bounded.
        const std::size_t distance = edit_distance(candidate, word);
        if (distance < best_distance && distance < candidate.size()) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace argparse
