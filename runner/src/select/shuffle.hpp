#pragma once

#include <cstdint>
#include <vector>

#include "select/select.hpp"

namespace runner {

// Reorders the tests by a permutation that depends only on the seed and the count, the same on
// every platform and standard library.
void shuffle_tests(std::vector<SelectedTest>& tests, std::uint64_t seed);

// A seed for a run that was asked to shuffle without one: taken from the current time.
std::uint64_t seed_from_clock();

}  // namespace runner
