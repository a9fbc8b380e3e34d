// The conventions of distributed test engines, run as such an engine runs a test program: one
// shard per process, a status file that says sharding was honoured, a marker file that is left
// behind only when the program ends before its time.
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"

namespace {

namespace fs = std::filesystem;
using child_process::Result;

Result run(const std::string& program, std::vector<std::string> args,
           std::vector<std::string> env = {}) {
    child_process::Spawn spawn;
    spawn.args = {program};
    spawn.args.insert(spawn.args.end(), args.begin(), args.end());
    spawn.env = {"TERM=dumb"};
    spawn.env.insert(spawn.env.end(), env.begin(), env.end());
    return child_process::run(spawn);
}

// The tests a pretty report says ran, with their result words.
std::map<std::string, std::string> reported(const std::string& out) {
    std::map<std::string, std::string> results;
    const std::regex line(R"(^test (\S+) \.\.\. (.+)$)", std::regex::multiline);
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it) {
        results[(*it)[1]] = (*it)[2];
    }
    return results;
}

// A fresh path in the temporary directory, with no file at it.
std::string fresh_path() {
    const std::string path = child_process::temp_path();
    fs::remove(path);
    return path;
}

TEST(CiProtocol, ThreeShardsRunEveryCaseOfTheSuiteExactlyOnce) {
    const Result listing = run(CLI_PARSE_PATH, {"--list", "--format", "terse"});
    std::set<std::string> all;
    const std::regex name(R"(^(\S+): test$)", std::regex::multiline);
    for (auto it = std::sregex_iterator(listing.out.begin(), listing.out.end(), name);
         it != std::sregex_iterator(); ++it) {
        all.insert((*it)[1]);
    }
    ASSERT_EQ(all.size(), 43u);

    std::multiset<std::string> ran;
    for (int index = 0; index < 3; ++index) {
        const std::string status_file = fresh_path();
        const Result shard =
            run(CLI_PARSE_PATH, {},
                {"TEST_TOTAL_SHARDS=3", "TEST_SHARD_INDEX=" + std::to_string(index),
                 "TEST_SHARD_STATUS_FILE=" + status_file});
        EXPECT_EQ(shard.exit_status, 0) << shard.out << shard.err;
        EXPECT_TRUE(fs::exists(status_file)) << "shard " << index;
        fs::remove(status_file);

        const auto results = reported(shard.out);
        for (const auto& [test, word] : results) {
            ran.insert(test);
            EXPECT_EQ(word, "ok") << test;
        }
        // The counts are the shard's; the other shards' cases count as filtered out.
        const std::size_t count = results.size();
        EXPECT_NE(shard.out.find("running " + std::to_string(count) + " tests\n"),
                  std::string::npos);
        EXPECT_NE(shard.out.find("test result: ok. " + std::to_string(count) +
                                 " passed; 0 failed; 0 ignored; 0 measured; " +
                                 std::to_string(43 - count) + " filtered out;"),
                  std::string::npos)
            << shard.out;
    }
    EXPECT_EQ(ran, std::multiset<std::string>(all.begin(), all.end()));
}

TEST(CiProtocol, ShardsSplitTheSelectionNotTheRegistry) {
    std::multiset<std::string> ran;
    for (const char* index : {"0", "1"}) {
        const Result shard = run(CLI_PARSE_PATH, {"parse_live"},
                                 {"TEST_TOTAL_SHARDS=2", std::string("TEST_SHARD_INDEX=") + index});
        for (const auto& [test, word] : reported(shard.out)) ran.insert(test);
    }
    EXPECT_EQ(ran.size(), 15u);
    EXPECT_EQ(std::set<std::string>(ran.begin(), ran.end()).size(), 15u);
}

TEST(CiProtocol, UnusableShardVariablesStopTheRunAndTouchNothing) {
    const struct {
        std::vector<std::string> env;
        std::string error;
    } cases[] = {
        {{"TEST_TOTAL_SHARDS=3", "TEST_SHARD_INDEX=3"},
         "error: invalid sharding: TEST_SHARD_INDEX 3 is not below TEST_TOTAL_SHARDS 3\n"},
        {{"TEST_TOTAL_SHARDS=0", "TEST_SHARD_INDEX=0"},
         "error: invalid sharding: TEST_TOTAL_SHARDS is 0\n"},
        {{"TEST_TOTAL_SHARDS=two", "TEST_SHARD_INDEX=0"},
         "error: invalid sharding: TEST_TOTAL_SHARDS=`two` is not a number (invalid digit found "
         "in string)\n"},
        {{"TEST_TOTAL_SHARDS=2"}, "error: invalid sharding: TEST_SHARD_INDEX is not set\n"},
    };
    for (const auto& c : cases) {
        const std::string status_file = fresh_path();
        auto env = c.env;
        env.push_back("TEST_SHARD_STATUS_FILE=" + status_file);
        const Result result = run(CLI_PARSE_PATH, {}, env);
        EXPECT_EQ(result.exit_status, 101);
        EXPECT_EQ(result.err, c.error);
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(status_file));
    }
}

TEST(CiProtocol, WithoutATotalTheIndexAndStatusFileAreIgnored) {
    const std::string status_file = fresh_path();
    const Result result =
        run(CLI_PARSE_PATH, {}, {"TEST_SHARD_INDEX=1", "TEST_SHARD_STATUS_FILE=" + status_file});
    EXPECT_EQ(reported(result.out).size(), 43u);
    EXPECT_FALSE(fs::exists(status_file));
}

TEST(CiProtocol, ThePrematureExitMarkerIsLeftOnlyWhenTheProgramEndsEarly) {
    const std::string marker = fresh_path();
    const Result normal = run(PROTOCOL_FIXTURE_PATH, {}, {"TEST_PREMATURE_EXIT_FILE=" + marker});
    EXPECT_EQ(normal.exit_status, 101);  // `fails` fails: still a normal end
    EXPECT_FALSE(fs::exists(marker));

    const Result early = run(PROTOCOL_FIXTURE_PATH, {"--test-threads", "1"},
                             {"TEST_PREMATURE_EXIT_FILE=" + marker, "PROTOCOL_FIXTURE_EXIT=1"});
    EXPECT_EQ(early.exit_status, 7);
    EXPECT_TRUE(fs::exists(marker));
    fs::remove(marker);
}

TEST(CiProtocol, RegisteredTestsRunInNameOrderThroughTheReadyMadeMain) {
    const Result result = run(PROTOCOL_FIXTURE_PATH, {"--test-threads", "1"});
    EXPECT_EQ(result.exit_status, 101);
    const std::regex line(R"(^test (\S+) \.\.\. )", std::regex::multiline);
    std::vector<std::string> order;
    for (auto it = std::sregex_iterator(result.out.begin(), result.out.end(), line);
         it != std::sregex_iterator(); ++it) {
        order.push_back((*it)[1]);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"adds", "compares_text", "exits_midway", "fails",
                                               "not_yet"}));
    EXPECT_NE(result.out.find("test not_yet ... ignored, later\n"), std::string::npos);
    EXPECT_NE(result.out.find("  left: 2.5\n right: 3.0\n"), std::string::npos) << result.out;
}

}  // namespace
