#pragma once

// The command line of a synthetic suite: `PROGRAM N [runner options]`. Isolated runs start each
// test as `PROGRAM TEST_NAME`, so the count is handed down in SYNTHETIC_TESTS, which the first
// process sets for its children.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

struct SyntheticRun {
    std::size_t count = 0;
    std::vector<std::string> runner_args;  // the program's name, then the runner's own words
};

// Empty, after a line on stderr, when the command line is not one.
inline std::optional<SyntheticRun> synthetic_run(int argc, char** argv, std::size_t most_tests) {
    const char* inherited = std::getenv("SYNTHETIC_TESTS");
    if (inherited == nullptr && argc < 2) {
        std::fprintf(stderr, "usage: %s N [runner options]\n", argv[0]);
        return std::nullopt;
    }
    if (inherited == nullptr) setenv("SYNTHETIC_TESTS", argv[1], 1);
    SyntheticRun run;
    run.count = std::stoul(inherited != nullptr ? inherited : argv[1]);
    if (run.count > most_tests) {
        std::fprintf(stderr, "at most %zu tests\n", most_tests);
        return std::nullopt;
    }
    run.runner_args.assign(argv, argv + 1);
    run.runner_args.insert(run.runner_args.end(), argv + (inherited != nullptr ? 1 : 2),
                           argv + argc);
    return run;
}
