#pragma once

// What must hold for every text the runner escapes into its JSON and JUnit XML reports, whatever
// its bytes (test names, failure messages and captured output are arbitrary): the fuzz harness
// and the replay test check the same thing.

#include <optional>
#include <string>
#include <string_view>

namespace fuzzing {

// JSON: the escaped text is valid UTF-8 and valid as the inside of a JSON string, and when the
// text is valid UTF-8 undoing the escapes gives it back. XML: the escaped text is valid UTF-8,
// holds only XML characters, no raw markup character or raw line break or tab, every '&' starts
// a known reference, and when every character of the text may stand in XML, undoing the
// references gives it back. Returns a description of the first violation, if any.
std::optional<std::string> markup_escape_violation(std::string_view text);

}  // namespace fuzzing
