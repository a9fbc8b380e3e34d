// What completion costs over the whole mirrel grammar: every prefix of every subcommand word and
// every option word, at the command where it may be typed. The program counts allocations (its
// own operator new), so it also shows that a completion allocates nothing but its candidate list:
// one allocation when something is offered, none otherwise.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/argparse/complete.hpp"
#include "mirrel/cli/cli.hpp"

namespace {

std::size_t allocations = 0;  // the benchmark runs on one thread

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Position {
    std::vector<std::string_view> before;
    std::string partial;
};

void add_prefixes(std::vector<Position>& out, const std::vector<std::string_view>& before,
                  const std::string& word) {
    for (std::size_t length = 0; length <= word.size(); ++length)
        out.push_back({before, word.substr(0, length)});
}

// Every word of `command` reached by `before`, and of its subcommands, hidden ones included.
void positions_of(std::vector<Position>& out, const argparse::Command& command,
                  std::vector<std::string_view> before) {
    for (const argparse::Command& sub : command.subcommands) {
        add_prefixes(out, before, std::string(sub.name));
        for (std::string_view alias : sub.aliases) add_prefixes(out, before, std::string(alias));
    }
    for (const argparse::Arg& arg : command.args) {
        if (!arg.long_name.empty()) add_prefixes(out, before, "--" + std::string(arg.long_name));
        if (arg.short_name != '\0') add_prefixes(out, before, std::string{'-', arg.short_name});
    }
    add_prefixes(out, before, "--help");
    for (const argparse::Command& sub : command.subcommands) {
        std::vector<std::string_view> deeper = before;
        deeper.push_back(sub.name);
        positions_of(out, sub, deeper);
    }
}

void BM_complete_every_prefix(benchmark::State& state) {
    const mirrel::CliCommand grammar = mirrel::build_cli_command();
    std::vector<Position> positions;
    positions_of(positions, grammar.root(), {"mirrel"});

    std::size_t calls = 0, allocated = 0, offered = 0, beyond_the_list = 0;
    for (auto _ : state) {
        for (const Position& at : positions) {
            const std::size_t before = allocations;
            argparse::Completion completion =
                argparse::complete(grammar.root(), at.before, at.partial);
            const std::size_t made = allocations - before;
            benchmark::DoNotOptimize(completion);
            ++calls;
            allocated += made;
            offered += completion.candidates.size();
            if (made > (completion.candidates.empty() ? 0u : 1u)) ++beyond_the_list;
        }
    }
    if (beyond_the_list > 0) {
        state.SkipWithError("a completion allocated beyond its candidate list");
    }
    state.counters["positions"] = static_cast<double>(positions.size());
    state.counters["allocs_per_call"] = static_cast<double>(allocated) / static_cast<double>(calls);
    state.counters["candidates_per_call"] =
        static_cast<double>(offered) / static_cast<double>(calls);
    state.counters["beyond_list"] = static_cast<double>(beyond_the_list);
    state.counters["per_call"] = benchmark::Counter(
        static_cast<double>(positions.size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_complete_every_prefix)->Unit(benchmark::kMillisecond);

// One request as a shell makes it, with the answer's text: `mirrel live st<TAB>`.
void BM_complete_one_word(benchmark::State& state) {
    const mirrel::CliCommand grammar = mirrel::build_cli_command();
    const std::string_view before[] = {"mirrel", "live"};
    for (auto _ : state) {
        argparse::Completion completion = argparse::complete(grammar.root(), before, "st");
        benchmark::DoNotOptimize(completion);
    }
}
BENCHMARK(BM_complete_one_word);

}  // namespace

BENCHMARK_MAIN();
