// Selection: which tests a run or a listing covers, which of them run, and how many were dropped.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "select/select.hpp"

namespace {

using runner::Options;
using runner::RunIgnored;
using runner::ShouldFail;
using runner::TestDescriptor;

// Five tests whose names overlap on purpose: "live" occurs in the first three, "deliver" included,
// and "parse_live" is also the start of "parse_live_list", so substring and exact matching give
// different answers.
std::vector<TestDescriptor> registry() {
    std::vector<TestDescriptor> tests(5);
    tests[0].name = "parse_live_list";
    tests[1].name = "parse_deliver_alias";
    tests[2].name = "parse_live";
    tests[2].ignore = true;
    tests[3].name = "expected_failure";
    // The one expected failure, so a row that excludes such tests drops exactly one.
    tests[3].should_fail = ShouldFail{ShouldFail::Kind::yes, {}};
    tests[4].name = "plain";
    return tests;
}

struct Case {
    const char* what;
    Options options;
    std::vector<std::string> selected;  // "!" marks a test reported as ignored without running
    // Tests left out altogether. A test kept but not run is not among them, so the size of
    // `selected` plus this number is 5 in each row.
    std::size_t filtered_out;
};

// Applies `change` to default options, so a row spells out only what it sets.
Options with(auto change) {
    Options options;
    change(options);
    return options;
}

TEST(RunnerSelect, AppliesFiltersSkipsAndIgnoreRulesInRegistryOrder) {
    const std::vector<Case> cases = {
        {"everything, ignored test kept but not run",
         Options{},
         {"parse_live_list", "parse_deliver_alias", "!parse_live", "expected_failure", "plain"},
         0},
        {"substring filter",
         with([](Options& o) { o.filters = {"live"}; }),
         {"parse_live_list", "parse_deliver_alias", "!parse_live"},
         2},
        {"any of several filters",
         with([](Options& o) {
             o.filters = {"plain", "_list"};
         }),
         {"parse_live_list", "plain"},
         3},
        {"exact filter",
         with([](Options& o) {
             o.filters = {"parse_live"};
             // As a substring, "parse_live" would also bring in "parse_live_list"; compared whole
             // it leaves one test, the ignored one.
             o.filter_exact = true;
         }),
         {"!parse_live"},
         4},
        {"exact filter matches no substring",
         with([](Options& o) {
             o.filters = {"parse_li"};
             // Two names contain "parse_li" but none equals it, so all five are dropped.
             o.filter_exact = true;
         }),
         {},
         5},
        {"skip by substring",
         with([](Options& o) { o.skip = {"live"}; }),
         {"expected_failure", "plain"},
         3},
        {"several skips",
         with([](Options& o) {
             o.skip = {"plain", "expected"};
         }),
         {"parse_live_list", "parse_deliver_alias", "!parse_live"},
         2},
        {"exact skip",
         with([](Options& o) {
             o.skip = {"parse_live"};
             // The exact flag governs skips too: "parse_live_list" stays, although it contains the
             // skipped text.
             o.filter_exact = true;
         }),
         {"parse_live_list", "parse_deliver_alias", "expected_failure", "plain"},
         1},
        {"filter and skip together",
         with([](Options& o) {
             o.filters = {"parse"};
             // The filter keeps three tests and the skip takes one of those; with the two the
             // filter dropped, that makes 3.
             o.skip = {"alias"};
         }),
         {"parse_live_list", "!parse_live"},
         3},
        {"expected failures excluded",
         with([](Options& o) { o.exclude_should_panic = true; }),
         {"parse_live_list", "parse_deliver_alias", "!parse_live", "plain"},
         1},
        {"only ignored tests, and they run",
         with([](Options& o) { o.run_ignored = RunIgnored::only; }),
         {"parse_live"},
         4},
        {"ignored tests included and run",
         with([](Options& o) { o.run_ignored = RunIgnored::yes; }),
         {"parse_live_list", "parse_deliver_alias", "parse_live", "expected_failure", "plain"},
         0},
        {"benchmarks without tests: nothing runs",
         with([](Options& o) {
             o.bench_benchmarks = true;
             o.run_tests = false;
             // The letter occurs in all five names, so the filter drops nothing and each "!" comes
             // from `run_tests` being off.
             o.filters = {"p"};
         }),
         {"!parse_live_list", "!parse_deliver_alias", "!parse_live", "!expected_failure", "!plain"},
         0},
        {"filter matching nothing", with([](Options& o) { o.filters = {"zzz"}; }), {}, 5},
    };
    const std::vector<TestDescriptor> tests = registry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const runner::Selection selection = runner::select_tests(tests, c.options);
        std::vector<std::string> got;
        for (const runner::SelectedTest& s : selection.tests) {
            // Rebuilds the "!" notation of the table from the `run` flag.
            got.push_back((s.run ? "" : "!") + std::string(s.test->name));
        }
        // Comparing vectors checks the order as well, which must stay that of `registry()`.
        EXPECT_EQ(got, c.selected);
        EXPECT_EQ(selection.filtered_out, c.filtered_out);
    }
}

}  // namespace
