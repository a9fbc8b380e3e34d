#pragma once

#include "report/palette.hpp"
#include "report/terminfo.hpp"

namespace runner {

// The palette a terminal description gives: its own colour sequences for green, red and yellow
// and its reset; empty when it lacks any of them or a colour cannot be expanded, so the report is
// then plain rather than half coloured.
Palette terminfo_palette(const terminfo::Description& description);

}  // namespace runner
