/*
 * Decides which tests take part and in which order they start. select_tests passes each descriptor
 * through keeps, marks whether the kept ones really run, and lets keep_shard thin out the list.
 * order_for_run then shuffles that list in place, after sharding, so the seed has no influence on
 * which shard a test belongs to.
 */
#include "select/select.hpp"

#include <algorithm>
#include <string_view>

#include "select/shuffle.hpp"

namespace runner {
namespace {

// Without exact, an empty pattern matches every name, since find returns position 0 for it.
bool matches(std::string_view name, std::string_view pattern, bool exact) {
    return exact ? name == pattern : name.find(pattern) != std::string_view::npos;
}

bool matches_any(std::string_view name, const std::vector<std::string>& patterns, bool exact) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return matches(name, pattern, exact); });
}

bool keeps(const TestDescriptor& test, const Options& options) {
    // An empty filter list must be checked for separately: matches_any returns false for it, which
    // would drop every test.
    if (!options.filters.empty() &&
        !matches_any(test.name, options.filters, options.filter_exact)) {
        return false;
    }
    if (matches_any(test.name, options.skip, options.filter_exact)) return false;
    if (options.exclude_should_panic && test.should_fail.kind != ShouldFail::Kind::no) return false;
    if (options.run_ignored == RunIgnored::only && !test.ignore) return false;
    return true;
}

// With 10 tests, index 1 and total 4, positions 1, 5 and 9 are kept; at 9 the remaining distance
// of 1 is no more than 4, so the loop ends. An index at or past the end keeps nothing.
void keep_shard(Selection& selection, const Shard& shard) {
    std::vector<SelectedTest> kept;
    const std::uint64_t size = selection.tests.size();
    for (std::uint64_t i = shard.index; i < size; i += shard.total) {
        kept.push_back(selection.tests[static_cast<std::size_t>(i)]);
        // The stride is added only when it stays below the end: with a total near the largest
        // number the sum would wrap round to an earlier position.
        if (size - i <= shard.total) break;
    }
    // Count the dropped tests before the assignment below replaces the list.
    selection.filtered_out += selection.tests.size() - kept.size();
    selection.tests = std::move(kept);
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
        // The selection points into the caller's span, so the descriptors must outlive it.
        selection.tests.push_back({&test, options.run_tests && !skipped_as_ignored});
    }
    if (options.shard && *options.shard) keep_shard(selection, **options.shard);
    return selection;
}

std::optional<std::uint64_t> order_for_run(Selection& selection, const Options& options) {
    std::optional<std::uint64_t> seed = options.shuffle_seed;
    // A given seed shuffles even when the shuffle option is off; the clock is asked only when
    // there is none.
    if (!seed && options.shuffle) seed = seed_from_clock();
    if (seed) shuffle_tests(selection.tests, *seed);
    return seed;
}

}  // namespace runner
