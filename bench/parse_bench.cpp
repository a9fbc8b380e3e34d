// What one parse costs: the grammar is built afresh on every call, as the parse entry always
// does. Each vector is measured next to a baseline that only copies the same string literals
// into a std::vector<std::string>, the least any caller pays to hand words over.

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/cli.hpp"

namespace {

using Words = std::initializer_list<std::string_view>;

// The vector is written out in each benchmark (not passed in) so the literals are the same kind
// of input the parse cases hand over.
#define MIRREL_PARSE_BENCH(name, ...)                                  \
    void BM_parse_##name(benchmark::State& state) {                    \
        for (auto _ : state) {                                         \
            auto result = mirrel::parse_from_args(Words{__VA_ARGS__}); \
            benchmark::DoNotOptimize(result);                          \
        }                                                              \
    }                                                                  \
    BENCHMARK(BM_parse_##name);                                        \
    void BM_copy_##name(benchmark::State& state) {                     \
        for (auto _ : state) {                                         \
            const Words words{__VA_ARGS__};                            \
            std::vector<std::string> copy(words.begin(), words.end()); \
            benchmark::DoNotOptimize(copy);                            \
        }                                                              \
    }                                                                  \
    BENCHMARK(BM_copy_##name)

MIRREL_PARSE_BENCH(send_short, "mirrel", "send", "target", "from");
MIRREL_PARSE_BENCH(poll_options, "mirrel", "poll", "myid", "listen", "--setup", "--psyche",
                   "--timeout", "750", "--session-id", "abc-123-uuid");
MIRREL_PARSE_BENCH(live_revive, "mirrel", "live", "revive", "myid", "--period", "300");
MIRREL_PARSE_BENCH(error_unknown, "mirrel", "foobar");

}  // namespace

BENCHMARK_MAIN();
