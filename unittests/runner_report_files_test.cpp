// The files a run writes besides standard output: the `--logfile` log, the JUnit file
// (XML_OUTPUT_FILE), the premature-exit marker and the shard status file. They are the run's own:
// no program a test starts holds one of them open.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.hpp"

namespace {

namespace fs = std::filesystem;
using child_process::Result;
using child_process::run_program;

const std::string fixture = REPORT_FILES_FIXTURE_PATH;

// A directory of its own, removed with what is in it (a link in it, not what the link names).
struct TempDir {
    fs::path path;
    TempDir() {
        char pattern[] = "/tmp/runner_report_files_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

TEST(ReportFiles, ProgramsATestStartsHoldNoFileOfTheRun) {
    // What a program started straight from here holds: the standard descriptors, and whatever
    // this test process itself passes on.
    const Result alone = run_program(fixture, {}, {"REPORT_FILES_FIXTURE_LIST=1"});
    ASSERT_EQ(alone.exit_status, 0) << alone.err;
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "in child processes" : "in threads");
        const TempDir dir;
        std::vector<std::string> env = {
            "REPORT_FILES_FIXTURE_EXPECTED=" + alone.out,
            "XML_OUTPUT_FILE=" + dir / "report.xml",
            "TEST_PREMATURE_EXIT_FILE=" + dir / "marker",
            "TEST_TOTAL_SHARDS=1",
            "TEST_SHARD_INDEX=0",
            "TEST_SHARD_STATUS_FILE=" + dir / "shard_status",
        };
        if (isolated) env.push_back("MIRREL_TEST_ISOLATE=1");
        const Result run = run_program(fixture, {"--logfile", dir / "log"}, env);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("test started_program_holds_only_the_standard_descriptors ... ok\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(child_process::read_file(dir / "log"),
                  "ok started_program_holds_only_the_standard_descriptors\n");
    }
}

}  // namespace
