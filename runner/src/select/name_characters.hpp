#pragma once

// A test's name is written one to a line wherever it is listed or reported, and read back from
// those lines (CTest's discovery reads `--list --format terse`). A name that breaks its line
// would read as another test: one that `--exact` finds nothing under, which passes, while the
// real test never runs. A control character would act on the terminal instead of being read, and
// bytes that are not UTF-8 have no form in the JSON or JUnit reports.

#include <string>
#include <vector>

#include "mirrel/runner/test.hpp"

namespace runner {

// One message per registry entry whose name holds a line break (line feed, carriage return,
// vertical tab, form feed, U+0085, U+2028, U+2029), another control character (U+0000 to
// U+001F, U+007F to U+009F) or bytes that are not UTF-8, showing the name escaped and the place
// that registers it (file:line); in registry order, empty when every name can be shown.
std::vector<std::string> name_character_problems(Registry registry);

}  // namespace runner
