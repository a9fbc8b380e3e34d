// The regular expressions of runner::matches_regex, compiled once when the matcher is made.

#include <memory>
#include <regex>
#include <string_view>

#include "mirrel/runner/matchers.hpp"

namespace runner::detail {

struct CompiledPattern {
    std::regex expression;
};

std::shared_ptr<const CompiledPattern> compile_pattern(std::string_view pattern) {
    return std::make_shared<const CompiledPattern>(
        CompiledPattern{std::regex(pattern.begin(), pattern.end(), std::regex::ECMAScript)});
}

bool pattern_matches(const CompiledPattern& pattern, std::string_view text) {
    return std::regex_match(text.begin(), text.end(), pattern.expression);
}

}  // namespace runner::detail
