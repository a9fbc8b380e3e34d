#pragma once

// Which tests of a registry a run or a listing covers, and in which order: filters, skips, the
// expected-failure exclusion, the ignore rules, a test engine's shard, and shuffling.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mirrel/runner/test.hpp"
#include "options/options.hpp"

namespace runner {

struct SelectedTest {
    const TestDescriptor* test = nullptr;
    // False when the test is reported as ignored without running.
    bool run = true;
};

struct Selection {
    std::vector<SelectedTest> tests;  // in registry order
    std::size_t filtered_out = 0;     // tests of the registry that were dropped
};

// Applies the name filters, the skip texts, the expected-failure exclusion and the ignore rules,
// then keeps the shard the options ask for (which must not be a problem): the tests at positions
// index, index + total, ... of what is left, in registry order, so that every test falls in
// exactly one shard; the others count as filtered out.
Selection select_tests(std::span<const TestDescriptor> tests, const Options& options);

// Puts a run's selection in the order its tests start: shuffled when the options ask for it, by
// their seed or else by one taken from the clock. The seed in use, if any.
std::optional<std::uint64_t> order_for_run(Selection& selection, const Options& options);

}  // namespace runner
