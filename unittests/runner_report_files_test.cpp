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
#include <fstream>
#include <map>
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

// What a directory holds, by name, with the kind and bytes of each entry.
std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const auto type = entry.symlink_status().type();
        found[entry.path().lexically_relative(dir)] =
            std::to_string(static_cast<int>(type)) +
            (type == fs::file_type::regular ? " " + child_process::read_file(entry.path()) : "");
    }
    return found;
}

// Two report paths that name one file would lose a report without a word (the JUnit file renamed
// over the marker and removed with it, the log replaced by the JUnit document): the run stops
// before it writes either, and leaves everything as it was.
TEST(ReportFiles, TwoReportPathsThatNameOneFileStopTheRun) {
    const TempDir dir;
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir.path, dir / "sub/up");
    std::ofstream(dir / "existing") << "kept\n";
    fs::create_hard_link(dir / "existing", dir / "hard_link");
    fs::create_symlink(dir / "existing", dir / "link");
    const std::string shard = "TEST_TOTAL_SHARDS=1 TEST_SHARD_INDEX=0 ";
    // How the refusal names each report path.
    const auto named = [](const char* role, const char* setting, const std::string& path) {
        return std::string(role) + " (" + setting + "`" + path + "`)";
    };
    const auto log_file = [&](const std::string& p) {
        return named("the log file", "--logfile ", p);
    };
    const auto junit_file = [&](const std::string& p) {
        return named("the JUnit file", "XML_OUTPUT_FILE=", p);
    };
    const auto marker = [&](const std::string& p) {
        return named("the premature-exit marker", "TEST_PREMATURE_EXIT_FILE=", p);
    };
    const auto shard_status = [&](const std::string& p) {
        return named("the shard status file", "TEST_SHARD_STATUS_FILE=", p);
    };
    const struct {
        std::string logfile;  // empty: no --logfile
        std::string variables;
        std::string first;
        std::string second;
    } cases[] = {
        {"", "XML_OUTPUT_FILE=" + dir / "r.xml" + " TEST_PREMATURE_EXIT_FILE=" + dir / "r.xml",
         junit_file(dir / "r.xml"), marker(dir / "r.xml")},
        {dir / "r.xml", "XML_OUTPUT_FILE=" + dir / "r.xml", log_file(dir / "r.xml"),
         junit_file(dir / "r.xml")},
        // One path once normalised; one through a linked directory, to a marker that exists.
        {dir / "sub/../log", "XML_OUTPUT_FILE=" + dir / "./log", log_file(dir / "sub/../log"),
         junit_file(dir / "./log")},
        {dir / "sub/up/log", "TEST_PREMATURE_EXIT_FILE=" + dir / "log",
         log_file(dir / "sub/up/log"), marker(dir / "log")},
        // One file under two names: a link, a hard link.
        {dir / "existing", "XML_OUTPUT_FILE=" + dir / "link", log_file(dir / "existing"),
         junit_file(dir / "link")},
        {dir / "hard_link", "XML_OUTPUT_FILE=" + dir / "existing", log_file(dir / "hard_link"),
         junit_file(dir / "existing")},
        {"",
         shard + "TEST_SHARD_STATUS_FILE=" + dir / "status" + " XML_OUTPUT_FILE=" + dir / "status",
         junit_file(dir / "status"), shard_status(dir / "status")},
    };
    const auto before = contents(dir.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logfile + " " + c.variables);
        std::vector<std::string> args = {"--exact", "passes"};
        if (!c.logfile.empty()) args.insert(args.end(), {"--logfile", c.logfile});
        std::vector<std::string> env;
        for (std::size_t at = 0, end; at < c.variables.size(); at = end + 1) {
            end = std::min(c.variables.find(' ', at), c.variables.size());
            env.push_back(c.variables.substr(at, end - at));
        }
        const Result run = run_program(fixture, args, env);
        EXPECT_EQ(run.exit_status, 101);
        EXPECT_EQ(run.err, "error: " + c.first + " and " + c.second +
                               " are one file; each needs a file of its own\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(contents(dir.path), before);
    }

    // A shard status file is written only when sharding is honoured, and a JUnit file not for a
    // listing: neither of them then shares a file with anything.
    const Result unsharded = run_program(
        fixture, {"--exact", "passes"},
        {"TEST_SHARD_STATUS_FILE=" + dir / "r.xml", "XML_OUTPUT_FILE=" + dir / "r.xml"});
    EXPECT_EQ(unsharded.exit_status, 0) << unsharded.err;
    const Result listing = run_program(fixture, {"--list", "--logfile", dir / "r.xml"},
                                       {"XML_OUTPUT_FILE=" + dir / "r.xml"});
    EXPECT_EQ(listing.exit_status, 0) << listing.err;
}

}  // namespace
