/*
 * Expands the terminal description's foreground-colour string once for each of three colours and
 * builds a Palette from the results and the reset string. A missing string or a failed expansion
 * of even one colour yields a default-constructed Palette instead.
 */
#include "report/terminfo_palette.hpp"

namespace runner {
namespace {

// Colour numbers of the ANSI colour set, as set_a_foreground takes them.
constexpr int terminfo_green = 2;
constexpr int terminfo_red = 1;
constexpr int terminfo_yellow = 3;

}  // namespace

Palette terminfo_palette(const terminfo::Description& description) {
    const auto setaf = description.string_capability(terminfo::setaf_position);
    const auto sgr0 = description.string_capability(terminfo::sgr0_position);
    if (!setaf || !sgr0) return {};
    auto green = terminfo::expand(*setaf, terminfo_green);
    auto red = terminfo::expand(*setaf, terminfo_red);
    auto yellow = terminfo::expand(*setaf, terminfo_yellow);
    if (!green || !red || !yellow) return {};
    return Palette::from_sequences(std::move(*green), std::move(*red), std::move(*yellow), *sgr0);
}

}  // namespace runner
