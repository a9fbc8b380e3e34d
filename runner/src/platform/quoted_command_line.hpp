#pragma once

// Windows hands a program one command line, which the program splits into words itself
// (CommandLineToArgvW and the C runtime split it alike).

#include <string>
#include <vector>

namespace runner {

// The command line that splits back into exactly `args` (UTF-8, program name first): words with
// spaces, tabs or quotes, and empty words, are quoted, and backslashes are doubled where they
// stand before a quote.
std::wstring quoted_command_line(const std::vector<std::string>& args);

}  // namespace runner
