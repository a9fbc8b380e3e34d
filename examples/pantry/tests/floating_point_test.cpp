// Floating-point results: within an absolute tolerance, or within a few representable steps.
#include <mirrel/runner/register.hpp>

#include "pantry.hpp"

namespace {

RUNNER_TEST(values_add_up_within_a_cent) {
    pantry::Pantry shelf;
    shelf.add("tea", 3, 0.1);
    shelf.add("rice", 7, 0.2);
    // 0.3 + 1.4 is not exactly 1.7 in binary floating point: an absolute tolerance says how
    // close is close enough, in the unit of the result.
    runner::check_near(shelf.value(), 1.7, 0.005);
    runner::expect_near(shelf.average_price(), 0.17, 1e-9);
}

RUNNER_TEST(an_average_is_exact_up_to_rounding) {
    pantry::Pantry shelf;
    shelf.add("saffron", 3, 1e6 / 3);
    // At any magnitude: at most four representable values apart (the default), the rounding of
    // a few operations.
    runner::check_near_ulps(shelf.value(), 1e6);
    runner::expect_near_ulps(shelf.average_price(), 1e6 / 3, 1);
}

}  // namespace
