#pragma once

// Compiled terminal descriptions (the terminfo database format), read without a terminal library,
// which a test program started once per test would otherwise load each time. Only what colouring
// needs: finding a description, its string
// capabilities, and expanding a parameterised string.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "options/environment_table.hpp"

namespace runner::terminfo {

// Positions of the capabilities the runner uses in a description's string section.
inline constexpr std::size_t sgr0_position = 39;    // exit_attribute_mode
inline constexpr std::size_t setaf_position = 359;  // set_a_foreground

class Description {
  public:
    // Reads a compiled description (legacy or 32-bit numbers); nothing for anything malformed.
    static std::optional<Description> parse(std::string_view bytes);

    // A string capability by position; nothing when absent or cancelled.
    std::optional<std::string> string_capability(std::size_t index) const;

    // How many string capabilities the description has positions for.
    std::size_t string_count() const { return strings_.size(); }

  private:
    std::vector<std::optional<std::string>> strings_;
};

// Where descriptions are looked for, in order: the environment's own description directory, the
// .terminfo directory in the home directory, each entry of the environment's list of directories
// (an empty entry stands for the usual directories), then the usual directories.
// `list_separator` separates the list's entries (':' on POSIX, ';' on Windows).
std::vector<std::filesystem::path> search_directories(const EnvironmentSettings& environment,
                                                      char list_separator);

// The first description of `term` found under `directories`, stored either under its first
// letter or under that letter's two hexadecimal digits (as on case-insensitive file systems).
std::optional<Description> find(std::string_view term,
                                const std::vector<std::filesystem::path>& directories);

// The widest field (printf width or precision) and the longest expansion a parameterised string
// may ask for. Colour sequences are a few bytes; the limits are far above any real description
// and keep every expansion to microseconds, where a field a billion characters wide would
// otherwise be formatted in full.
inline constexpr std::size_t largest_field = 9999;
inline constexpr std::size_t largest_expansion = std::size_t{1} << 16;

// A parameterised string with its first parameter set (the rest are zero), as a terminal
// library's tparm would expand it; nothing when it asks for a field wider than largest_field or
// expands to more than largest_expansion bytes. Its arithmetic wraps; no string traps.
std::optional<std::string> expand(std::string_view format, int first_parameter);

}  // namespace runner::terminfo
