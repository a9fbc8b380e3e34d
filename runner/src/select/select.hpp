#pragma once

// Which tests of a registry a run or a listing covers, and in which order.

#include <cstddef>
#include <span>
#include <vector>

#include "options/options.hpp"
#include "mirrel/runner/test.hpp"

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

// Applies the name filters, the skip texts, the expected-failure exclusion and the ignore rules.
Selection select_tests(std::span<const TestDescriptor> tests, const Options& options);

}  // namespace runner
