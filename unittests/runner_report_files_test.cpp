// The files a run writes besides standard output: the `--logfile` log, the JUnit file
// (XML_OUTPUT_FILE), the premature-exit marker and the shard status file. They are the run's own:
// no program a test starts holds one of them open, and a run writes over nothing at their paths
// but a regular file (or, for the JUnit file it puts in place, a link, never what the link names).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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
        const Result run =
            run_program(fixture, {"--logfile", dir / "log", "--test-threads", "1"}, env);
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("test started_program_holds_only_the_standard_descriptors ... ok\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(child_process::read_file(dir / "log"),
                  "ok passes\nok started_program_holds_only_the_standard_descriptors\n");
    }
}

// A device node, a FIFO or a directory at a report path is someone else's: the run stops before
// it writes, and leaves it as it was. A device of the test's own stands for /dev/null, which a run
// without this rule would delete when run as root.
TEST(ReportFiles, WhatIsNoRegularFileAtAReportPathStopsTheRunAndStays) {
    const TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "directory");
    fs::create_symlink(dir / "fifo", dir / "link_to_fifo");
    const bool device = mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    // Opening a FIFO to write waits for a reader: with one, a run that wrote into it would not
    // hang but go on, and so fail here at once.
    const int reader = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const std::string junit = "cannot create the JUnit file";
    const std::string log = "cannot create the log file";
    const struct {
        std::string path;
        std::string option_or_variable;  // "--logfile", or the variable's name
        std::string error;
        fs::file_type stays;
    } cases[] = {
        {dir / "fifo", "XML_OUTPUT_FILE",
         junit + " `" + dir / "fifo" + "`: a FIFO is at that path, not a regular file",
         fs::file_type::fifo},
        {dir / "directory", "XML_OUTPUT_FILE",
         junit + " `" + dir / "directory" + "`: a directory is at that path, not a regular file",
         fs::file_type::directory},
        {dir / "fifo", "--logfile",
         log + " `" + dir / "fifo" + "`: a FIFO is at that path, not a regular file",
         fs::file_type::fifo},
        {dir / "directory", "--logfile",
         log + " `" + dir / "directory" + "`: a directory is at that path, not a regular file",
         fs::file_type::directory},
        // The log is written into the file a link names, so what it names is what counts.
        {dir / "link_to_fifo", "--logfile",
         log + " `" + dir / "link_to_fifo" + "`: a FIFO is at that path, not a regular file",
         fs::file_type::symlink},
        {"/dev/null", "--logfile",
         log + " `/dev/null`: a character device is at that path, not a regular file",
         fs::file_type::character},
        // The marker is made where nothing is yet, so it stops at anything.
        {dir / "fifo", "TEST_PREMATURE_EXIT_FILE",
         "cannot create the premature-exit marker `" + dir / "fifo" + "`: File exists",
         fs::file_type::fifo},
    };
    auto check = [](const Result& run, const std::string& error) {
        EXPECT_EQ(run.exit_status, 101);
        EXPECT_EQ(run.err, "error: " + error + "\n");
        // Nothing was run: at most the log's warning, on a line of its own, came before.
        EXPECT_TRUE(run.out == "" || run.out == "warning: `--logfile` is deprecated\n") << run.out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option_or_variable + " " + c.path);
        const Result run = c.option_or_variable == "--logfile"
                               ? run_program(fixture, {"--logfile", c.path})
                               : run_program(fixture, {}, {c.option_or_variable + "=" + c.path});
        check(run, c.error);
        EXPECT_EQ(fs::symlink_status(c.path).type(), c.stays);
    }
    if (device) {
        const Result run = run_program(fixture, {}, {"XML_OUTPUT_FILE=" + dir / "device"});
        check(run, junit + " `" + dir / "device" +
                       "`: a character device is at that path, not a regular file");
        EXPECT_EQ(fs::symlink_status(dir / "device").type(), fs::file_type::character);
    }
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    close(reader);
}

// A link at the JUnit file's path is itself replaced, as a file there would be: what it names
// stays as it was.
TEST(ReportFiles, AJunitFileAtALinkReplacesTheLinkNotWhatItNames) {
    const TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo", dir / "report.xml");
    const Result run =
        run_program(fixture, {"--exact", "passes"}, {"XML_OUTPUT_FILE=" + dir / "report.xml"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(fs::symlink_status(dir / "report.xml").type(), fs::file_type::regular);
    EXPECT_NE(child_process::read_file(dir / "report.xml").find("<testsuites"), std::string::npos);
    EXPECT_EQ(fs::symlink_status(dir / "fifo").type(), fs::file_type::fifo);
}

}  // namespace
