#pragma once

// The command line of a synthetic suite: `PROGRAM N [runner options]`. Isolated runs start each
// test as a child process with a command line of the runner's own, so the count is handed down
// in SYNTHETIC_TESTS as "N:PID", PID being the process that set it: only its children take the
// count from there, and a value left in a shell never turns the count word into a filter.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/decimal.hpp"

struct SyntheticRun {
    std::size_t count = 0;
    std::vector<std::string> runner_args;  // the program's name, then the runner's own words
};

namespace synthetic_detail {

// The count a child's parent handed down, when this process is such a child.
inline std::optional<std::uint64_t> inherited_count() {
    const char* inherited = std::getenv("SYNTHETIC_TESTS");
    if (inherited == nullptr) return std::nullopt;
    const std::string_view value = inherited;
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto count = debugrepr::parse_unsigned_decimal(value.substr(0, colon));
    const auto parent = debugrepr::parse_unsigned_decimal(value.substr(colon + 1));
    const auto* parent_pid = std::get_if<std::uint64_t>(&parent);
    if (parent_pid == nullptr || *parent_pid != static_cast<std::uint64_t>(getppid())) {
        return std::nullopt;
    }
    const auto* number = std::get_if<std::uint64_t>(&count);
    return number == nullptr ? std::nullopt : std::optional<std::uint64_t>(*number);
}

}  // namespace synthetic_detail

// Empty, after one line on stderr, when the command line is not one; the caller then exits with
// status 2.
inline std::optional<SyntheticRun> synthetic_run(int argc, char** argv, std::size_t most_tests) {
    const std::string program = argc > 0 ? argv[0] : "synthetic suite";
    const auto refuse = [&](const std::string& problem) {
        std::fprintf(stderr, "%s: %s; usage: %s N [runner options], N from 0 to %zu\n",
                     program.c_str(), problem.c_str(), program.c_str(), most_tests);
        return std::optional<SyntheticRun>();
    };
    SyntheticRun run;
    run.runner_args.assign(argv, argv + (argc > 0 ? 1 : 0));
    if (const std::optional<std::uint64_t> inherited = synthetic_detail::inherited_count()) {
        run.count = static_cast<std::size_t>(*inherited);
        run.runner_args.insert(run.runner_args.end(), argv + 1, argv + argc);
        return run;
    }
    if (argc < 2) return refuse("no test count");
    const auto parsed = debugrepr::parse_unsigned_decimal(argv[1]);
    if (const auto* problem = std::get_if<debugrepr::NumberProblem>(&parsed)) {
        return refuse("the test count `" + debugrepr::escape_for_message(argv[1]) +
                      "` is not a number (" + std::string(debugrepr::reason(*problem)) + ")");
    }
    const std::uint64_t count = std::get<std::uint64_t>(parsed);
    if (count > most_tests) {
        return refuse("the test count " + std::to_string(count) + " is more than " +
                      std::to_string(most_tests));
    }
    run.count = static_cast<std::size_t>(count);
    const std::string handed_down = std::to_string(count) + ":" + std::to_string(getpid());
    setenv("SYNTHETIC_TESTS", handed_down.c_str(), 1);
    run.runner_args.insert(run.runner_args.end(), argv + 2, argv + argc);
    return run;
}
