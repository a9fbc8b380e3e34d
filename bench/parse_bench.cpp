// What one parse costs: the grammar is built afresh on every call, as the parse entry always
// does. Each measurement stands next to a baseline that only copies the same words into a new
// std::vector<std::string>, the least any caller pays to hand words over.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/cli/cli.hpp"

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

// `mirrel new-alarm a b` and then `state.range(0)` message words: a long pasted message.
std::vector<std::string> long_message(std::size_t words) {
    std::vector<std::string> args{"mirrel", "new-alarm", "a", "b"};
    args.reserve(args.size() + words);
    for (std::size_t i = 0; i < words; ++i) args.push_back("word" + std::to_string(i % 1000));
    return args;
}

void BM_parse_trailing_list(benchmark::State& state) {
    const auto args = long_message(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto result = mirrel::parse_from_args(args);
        benchmark::DoNotOptimize(result);
    }
    state.counters["per_word"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_parse_trailing_list)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_copy_trailing_list(benchmark::State& state) {
    const auto args = long_message(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> copy(args.begin(), args.end());
        benchmark::DoNotOptimize(copy);
    }
    state.counters["per_word"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_copy_trailing_list)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The argument vectors of the registered parse cases, read from their source so the benchmark
// follows the suite: every `{"mirrel", ...}` braced list of plain literals.
std::vector<std::vector<std::string>> registered_vectors() {
    std::ifstream in(MIRREL_CASE_SOURCE);
    std::stringstream source;
    source << in.rdbuf();
    const std::string text = source.str();
    const std::regex vector_literal(R"(\{"mirrel"(, "[^"\\]*")*\})");
    const std::regex word_literal(R"re("([^"\\]*)")re");
    std::vector<std::vector<std::string>> vectors;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), vector_literal);
         it != std::sregex_iterator(); ++it) {
        const std::string literal = it->str();
        std::vector<std::string> words;
        for (auto w = std::sregex_iterator(literal.begin(), literal.end(), word_literal);
             w != std::sregex_iterator(); ++w) {
            words.push_back((*w)[1].str());
        }
        vectors.push_back(std::move(words));
    }
    if (vectors.size() != 43) {
        std::fprintf(stderr, "expected the 43 registered vectors in %s, found %zu\n",
                     MIRREL_CASE_SOURCE, vectors.size());
        std::exit(1);
    }
    return vectors;
}

void BM_parse_registered_vectors(benchmark::State& state) {
    const auto vectors = registered_vectors();
    for (auto _ : state) {
        for (const auto& args : vectors) {
            auto result = mirrel::parse_from_args(args);
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["per_parse"] = benchmark::Counter(
        static_cast<double>(vectors.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_parse_registered_vectors);

void BM_copy_registered_vectors(benchmark::State& state) {
    const auto vectors = registered_vectors();
    for (auto _ : state) {
        for (const auto& args : vectors) {
            std::vector<std::string> copy(args.begin(), args.end());
            benchmark::DoNotOptimize(copy);
        }
    }
    state.counters["per_parse"] = benchmark::Counter(
        static_cast<double>(vectors.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_copy_registered_vectors);

}  // namespace

BENCHMARK_MAIN();
