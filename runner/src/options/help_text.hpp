#pragma once

// The help page, laid out from the option table.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "options/option_table.hpp"

namespace runner {

inline constexpr std::size_t help_description_column = 24;
inline constexpr std::size_t help_description_width = 54;

// Splits `line` at white space and joins the words with single spaces into lines of at most
// `width` columns; a word wider than that stands alone. A blank line gives no lines.
std::vector<std::string> refill(std::string_view line, std::size_t width);

// One block per listed option, each line ending with a line break.
std::string option_rows(std::span<const OptionEntry> options);

// The whole page for `program_name`, ending with a line break.
std::string help_page(std::string_view program_name);

}  // namespace runner
