#include "select/select.hpp"

#include <algorithm>
#include <string_view>

namespace runner {
namespace {

bool matches(std::string_view name, std::string_view pattern, bool exact) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return matches(name, pattern, exact); });
}

bool keeps(const TestDescriptor& test, const Options& options) {
    if (!options.filters.empty() &&
        !matches_any(test.name, options.filters, options.filter_exact)) {
        return false;
    }
    if (matches_any(test.name, options.skip, options.filter_exact)) return false;
    if (options.exclude_should_panic && test.should_fail.kind != ShouldFail::Kind::no) return false;
    if (options.run_ignored == RunIgnored::only && !test.ignore) return false;
    return true;
}

}  // namespace

Selection select_tests(std::span<const TestDescriptor> tests, const Options& options) {
    Selection selection;
    for (const TestDescriptor& test : tests) {
        if (!keeps(test, options)) {
            ++selection.filtered_out;
            continue;
        }
        const bool skipped_as_ignored = test.ignore && options.run_ignored == RunIgnored::no;
        selection.tests.push_back({&test, options.run_tests && !skipped_as_ignored});
    }
    return selection;
}

}  // namespace runner
