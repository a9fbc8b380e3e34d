#pragma once

// What must hold for every file the runner may read as a terminal description, and for every
// parameterised string in one: the fuzz harness and the replay test check the same thing.

#include <optional>
#include <string>
#include <string_view>

namespace fuzzing {

// Reads the bytes as a compiled description; when they are one, expands each of its string
// capabilities (with a first parameter cycling through 0, 1, 2, -1, INT_MAX and INT_MIN) and
// builds the palette the runner would colour with; when they are not, expands the bytes
// themselves as a parameterised string with each of those parameters. Checks: every expansion is
// refused or at most largest_expansion bytes long, and expanding again gives the same result.
// Crashes, undefined behaviour and slowness are the sanitizers' and the fuzzer's to catch.
// Returns a description of the first violation, if any.
std::optional<std::string> terminfo_violation(std::string_view bytes);

}  // namespace fuzzing
