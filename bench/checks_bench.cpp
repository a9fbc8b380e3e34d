// What a passing check, expectation and context cost: time per call, and the allocations a
// passing one makes (counted by replacing the global operator new; the figure is `allocs/op`).

#include <atomic>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "mirrel/runner/register.hpp"

namespace {
// Raised by the replaced operator new and read by `measure` on both sides of its loop. It is not
// reset between benchmarks, so only the difference of two readings means anything. It is
// constant-initialized, so allocations made by other static initializers find it ready.
std::atomic<long> allocations{0};
}

// The replacement has to stand in the global namespace, which is why the unnamed one is closed
// above. The default operator new[] forwards here, so array allocations are counted too;
// over-aligned ones and direct calls of malloc are not.
void* operator new(std::size_t size) {
    // Relaxed order is enough: only the total matters, and no other data is published through it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory and throw, so a
    // request for nothing asks for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
// Replaced together with operator new, because memory taken from malloc must go back through free.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
// The compiler may pick this sized form when it knows the size; free does not need it.
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

// Runs `body` once per iteration and reports its mean allocations. Whatever a benchmark builds
// before calling this stays out of the count, while everything inside `body` is in it.
template <class Body>
void measure(benchmark::State& state, Body body) {
    const long before = allocations.load();
    for (auto _ : state) body();
    // The division is done in double to keep fractions: 500 allocations over 1000 iterations give
    // 0.5, not 0. The right side is evaluated before the counter's entry is created, so that entry
    // is not counted.
    state.counters["allocs/op"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

void passing_context(benchmark::State& state) {
    // At 39 characters this outgrows the in-place buffer of the common std::string
    // implementations, so a copy of it would show up in allocs/op.
    const std::string input = "a longer input than fits a small string";
    int row = 0;
    measure(state, [&] {
        runner::context note("row ", row, ": ", input);
        // Letting the address escape keeps the compiler from dropping the otherwise unused note.
        benchmark::DoNotOptimize(&note);
        ++row;
    });
}
BENCHMARK(passing_context);

void passing_check_eq_texts(benchmark::State& state) {
    const std::string left = "a longer input than fits a small string";
    // A separate buffer with equal characters, so equality cannot be settled by finding the same
    // address.
    std::string right = left;
    measure(state, [&] {
        // Makes the compiler assume the value may have changed, so it cannot work out the
        // comparison once and reuse the result.
        benchmark::DoNotOptimize(right);
        runner::check_eq(left, right);
    });
}
BENCHMARK(passing_check_eq_texts);

// A text against a literal and a C string against one: both compared as the texts they hold.
void passing_check_eq_text_and_literal(benchmark::State& state) {
    std::string left = "listen";
    measure(state, [&] {
        benchmark::DoNotOptimize(left);
        runner::check_eq(left, "listen");
    });
}
BENCHMARK(passing_check_eq_text_and_literal);

void passing_check_eq_c_string(benchmark::State& state) {
    const std::string owned = "listen";
    // Points into `owned`, which must outlive it, and so at a different address from the literal:
    // only comparing characters makes this pass.
    const char* left = owned.c_str();
    measure(state, [&] {
        benchmark::DoNotOptimize(left);
        runner::check_eq(left, "listen");
    });
}
BENCHMARK(passing_check_eq_c_string);

void passing_expect_lt(benchmark::State& state) {
    int low = 1;
    measure(state, [&] {
        benchmark::DoNotOptimize(low);
        runner::expect_lt(low, 2);
    });
}
BENCHMARK(passing_expect_lt);

void passing_expect_near(benchmark::State& state) {
    // In doubles the sum is 0.30000000000000004, about 5.6e-17 away from 0.3 and far inside the
    // 1e-12 tolerance.
    double value = 0.1 + 0.2;
    measure(state, [&] {
        benchmark::DoNotOptimize(value);
        runner::expect_near(value, 0.3, 1e-12);
    });
}
BENCHMARK(passing_expect_near);

void passing_expect_eq_vectors(benchmark::State& state) {
    const std::vector<int> left{1, 2, 3, 4};
    std::vector<int> right = left;
    measure(state, [&] {
        benchmark::DoNotOptimize(right);
        runner::expect_eq(left, right);
    });
}
BENCHMARK(passing_expect_eq_vectors);

void passing_runner_expect(benchmark::State& state) {
    int value = 3;
    measure(state, [&] {
        benchmark::DoNotOptimize(value);
        RUNNER_EXPECT(value == 3);
    });
}
BENCHMARK(passing_runner_expect);

// Integers of different signedness, compared by value.
void passing_check_ge_mixed_signedness(benchmark::State& state) {
    unsigned size = 3;
    measure(state, [&] {
        benchmark::DoNotOptimize(size);
        // The built-in `>=` would convert -1 to the largest unsigned value and find 3 smaller;
        // compared by value, 3 >= -1 holds.
        runner::check_ge(size, -1);
    });
}
BENCHMARK(passing_check_ge_mixed_signedness);

void passing_check_near_ulps(benchmark::State& state) {
    // The sum lands on the double right after 0.3, one unit in the last place away, so the check
    // passes without the two being equal.
    double value = 0.1 + 0.2;
    measure(state, [&] {
        benchmark::DoNotOptimize(value);
        runner::check_near_ulps(value, 0.3);
    });
}
BENCHMARK(passing_check_near_ulps);

void passing_runner_check(benchmark::State& state) {
    int value = 3;
    measure(state, [&] {
        benchmark::DoNotOptimize(value);
        RUNNER_CHECK(value == 3);
    });
}
BENCHMARK(passing_runner_check);

// The same comparison three ways, side by side: check_eq, a decomposed RUNNER_CHECK, and a
// matcher, on integers and on texts.
void passing_check_eq_ints(benchmark::State& state) {
    int value = 3;
    measure(state, [&] {
        benchmark::DoNotOptimize(value);
        runner::check_eq(value, 3);
    });
}
BENCHMARK(passing_check_eq_ints);

void passing_decomposed_check_ints(benchmark::State& state) {
    int value = 3;
    measure(state, [&] {
        benchmark::DoNotOptimize(value);
        RUNNER_CHECK(value == 3);
    });
}
BENCHMARK(passing_decomposed_check_ints);

void passing_check_that_eq_ints(benchmark::State& state) {
    int value = 3;
    measure(state, [&] {
        benchmark::DoNotOptimize(value);
        runner::check_that(value, runner::eq(3));
    });
}
BENCHMARK(passing_check_that_eq_ints);

void passing_decomposed_check_texts(benchmark::State& state) {
    const std::string left = "a longer input than fits a small string";
    std::string right = left;
    measure(state, [&] {
        benchmark::DoNotOptimize(right);
        RUNNER_CHECK(left == right);
    });
}
BENCHMARK(passing_decomposed_check_texts);

void passing_check_that_eq_texts(benchmark::State& state) {
    const std::string left = "a longer input than fits a small string";
    std::string right = left;
    measure(state, [&] {
        benchmark::DoNotOptimize(right);
        // Passing a view avoids making a std::string for the argument; `right` outlives the body,
        // so the view stays valid.
        runner::check_that(left, runner::eq(std::string_view(right)));
    });
}
BENCHMARK(passing_check_that_eq_texts);

void passing_expect_that_elements_are(benchmark::State& state) {
    std::vector<std::string> names{"ann", "bob", "cid"};
    measure(state, [&] {
        benchmark::DoNotOptimize(names);
        // One matcher per element, in order: "ann" equals the text, "bob" starts with "b", "cid"
        // contains "i".
        runner::expect_that(
            names, runner::elements_are("ann", runner::starts_with("b"), runner::contains("i")));
    });
}
BENCHMARK(passing_expect_that_elements_are);

// What the checks of exceptions cost themselves: the exception thrown here holds nothing, and the
// runtime takes its storage from malloc, which this count leaves out, so allocs/op is the check's.
struct Refused {};

void passing_check_throws(benchmark::State& state) {
    int calls = 0;
    measure(state, [&] {
        runner::check_throws<Refused>([&] {
            // Gives the callable a visible effect on each call, before it leaves by the throw.
            benchmark::DoNotOptimize(++calls);
            throw Refused{};
        });
    });
}
BENCHMARK(passing_check_throws);

// With a text the message must contain, read from what() where it stands.
struct Full : std::exception {
    const char* what() const noexcept override { return "the shelf is full"; }
};

void passing_check_throws_with_text(benchmark::State& state) {
    int calls = 0;
    measure(state, [&] {
        // The check names the base class while a `Full` is thrown, so the derived exception has to
        // be accepted, and "full" has to be found inside "the shelf is full".
        runner::check_throws<std::exception>(
            [&] {
                benchmark::DoNotOptimize(++calls);
                throw Full{};
            },
            "full");
    });
}
BENCHMARK(passing_check_throws_with_text);

void passing_expect_no_throw(benchmark::State& state) {
    int calls = 0;
    // Without the escaping increment the callable would be empty, and the whole body could be
    // optimized away.
    measure(state, [&] { runner::expect_no_throw([&] { benchmark::DoNotOptimize(++calls); }); });
}
BENCHMARK(passing_expect_no_throw);

}  // namespace

// Supplies main, which runs what the BENCHMARK lines registered during static initialization. The
// library's own allocations pass through the replaced operator new too, but those made outside the
// two readings in `measure` do not reach a result.
BENCHMARK_MAIN();
