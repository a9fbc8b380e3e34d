// The regular expressions of runner::matches_regex and of the checks that a statement ends the
// process, compiled once when the matcher or the check is made.

#include <memory>
#include <mutex>
#include <regex>
#include <string_view>

#include "mirrel/runner/matchers.hpp"

namespace runner::detail {

struct CompiledPattern {
    std::regex expression;
};

std::shared_ptr<const CompiledPattern> compile_pattern(std::string_view pattern) {
    // One at a time: compiling fills the C++ library's shared table of narrowed characters as it
    // meets them, and tests on several threads would fill it at once.
    static std::mutex compiling;
    const std::lock_guard lock(compiling);
    return std::make_shared<const CompiledPattern>(
        CompiledPattern{std::regex(pattern.begin(), pattern.end(), std::regex::ECMAScript)});
}

bool pattern_matches(const CompiledPattern& pattern, std::string_view text) {
    return std::regex_match(text.begin(), text.end(), pattern.expression);
}

bool pattern_found(const CompiledPattern& pattern, std::string_view text) {
    return std::regex_search(text.begin(), text.end(), pattern.expression);
}

}  // namespace runner::detail
