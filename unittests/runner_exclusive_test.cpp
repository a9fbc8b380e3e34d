// A test marked exclusive runs with no other test beside it, in threads and in child processes,
// while the tests around it still run in parallel: the exclusive fixture run as a process, its
// tests counting one another through marker files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/child_process.hpp"

namespace {

namespace fs = std::filesystem;

TEST(RunnerExclusive, RunsAloneWhileTheOthersRunInParallel) {
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "in child processes" : "in threads");
        const fs::path markers = child_process::temp_path() + ".markers";
        fs::create_directory(markers);
        std::vector<std::string> env{"EXCLUSIVE_FIXTURE_DIR=" + markers.string()};
        if (isolated) env.push_back("MIRREL_TEST_ISOLATE=1");

        const child_process::Result result =
            child_process::run_program(EXCLUSIVE_FIXTURE_PATH, {"--test-threads", "4"}, env);

        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        EXPECT_NE(result.out.find("test result: ok. 5 passed; 0 failed;"), std::string::npos)
            << result.out;
        fs::remove_all(markers);
    }
}

}  // namespace
