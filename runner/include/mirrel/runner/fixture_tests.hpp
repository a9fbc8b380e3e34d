#pragma once

// Tests that share a set-up: the body runs as a member of a class derived from the fixture, so
// the fixture's public and protected members are in scope.
//
//     struct Shelf {
//         Shelf() { pantry.add("rice", 2); }    // set-up
//         ~Shelf() noexcept(false) { ... }      // tear-down
//         Pantry pantry;
//     };
//     RUNNER_FIXTURE_TEST(Shelf, takes_what_is_there) { RUNNER_CHECK(pantry.take("rice")); }
//
// The fixture is made before the body and destroyed after it, in the test's own thread or child.
// A failed check in its constructor stops the test before the body; one in its destructor fails
// the test after it (a destructor is noexcept unless it says otherwise: one that checks declares
// `noexcept(false)`; expectations need nothing). When the body failed already, the tear-down
// still runs and a check that fails in it is reported after the body's failure. Included by
// register.hpp.

#include <exception>
#include <new>
#include <utility>

#include "mirrel/runner/checks.hpp"
#include "mirrel/runner/register.hpp"

namespace runner::detail {

// Makes the fixture, runs the body, destroys the fixture even when the body failed, and reports
// both failures in that order.
template <class FixtureBody>
void run_with_fixture() {
#if defined(__cpp_exceptions)
    alignas(FixtureBody) unsigned char storage[sizeof(FixtureBody)];
    FixtureBody* made = ::new (static_cast<void*>(storage)) FixtureBody();
    std::exception_ptr body_failure;
    try {
        made->runner_fixture_body();
    } catch (...) {
        body_failure = std::current_exception();
    }
    // Destroyed here rather than while the body's failure unwinds: a check failing in the
    // tear-down then is one more failure to report, not the end of the process.
    try {
        made->~FixtureBody();
    } catch (CheckFailure& tear_down) {
        if (!body_failure) throw;
        record_failed_check(std::move(tear_down));
    } catch (...) {
        if (!body_failure) throw;
    }
    if (body_failure) std::rethrow_exception(body_failure);
#else
    FixtureBody made;
    made.runner_fixture_body();
#endif
}

}  // namespace runner::detail

// Defines the test `name`, whose body runs as a member of a class derived from `fixture`, and
// registers it; the words after the name are its attributes, as with RUNNER_TEST. Use at
// namespace scope.
#define RUNNER_FIXTURE_TEST(fixture, name, ...)                                                 \
    namespace {                                                                                 \
    struct RUNNER_DETAIL_CONCAT(runner_fixture_body_, name) : fixture {                         \
        void runner_fixture_body();                                                             \
    };                                                                                          \
    }                                                                                           \
    RUNNER_TEST(name, __VA_ARGS__) {                                                            \
        ::runner::detail::run_with_fixture<RUNNER_DETAIL_CONCAT(runner_fixture_body_, name)>(); \
    }                                                                                           \
    void RUNNER_DETAIL_CONCAT(runner_fixture_body_, name)::runner_fixture_body()
