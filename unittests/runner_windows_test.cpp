// Windows' own: the command line a child is started with splits back into exactly the words it
// was given, and the files a run writes may have names in any script.

#include <gtest/gtest.h>

#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/quoted_command_line.hpp"
#include "platform/wide_text.hpp"
#include "support/child_process.hpp"

namespace {

std::vector<std::string> split(const std::wstring& line) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(runner::utf8_from_wide(words[i]));
    LocalFree(words);
    return out;
}

TEST(WindowsCommandLine, WordsComeBackExactly) {
    const std::vector<std::vector<std::string>> cases = {
        {"C:\\dir with space\\tests.exe", "name"},
        {"tests", ""},
        {"tests", "", "", "x"},
        {"tests", "two words", "tab\there", "new\nline"},
        {"tests", "say \"hi\"", "\"", "\"\""},
        {"tests", "C:\\dir\\", "back\\\\slashes", "a\\\"b", "a\\\\\"b", "end\\\\"},
        {"tests", "trailing space ", " leading"},
        {"tests", "\xc3\xa9t\xc3\xa9", "\xf0\x9f\x98\x80"},
        // A lone surrogate, as a word of a UTF-16 command line that was not valid UTF-16.
        {"tests", "\xed\xa0\x80x"},
    };
    for (const std::vector<std::string>& words : cases) {
        EXPECT_EQ(split(runner::quoted_command_line(words)), words)
            << runner::utf8_from_wide(runner::quoted_command_line(words));
    }
}

// The log file from the command line, and the JUnit and shard-status files from variables.
TEST(WindowsPaths, FilesARunWritesMayHaveNamesInAnyScript) {
    namespace fs = std::filesystem;
    const fs::path directory = fs::temp_directory_path() / L"mirrel-\u00e9t\u00e9-\u65e5\u672c";
    fs::create_directories(directory);
    const auto named = [&](const wchar_t* name) {
        return runner::utf8_from_wide((directory / name).native());
    };
    const std::string log = named(L"journal-\u00e9.log");
    const std::string junit = named(L"r\u00e9sultats-\u03b1\u03b2.xml");
    const std::string status = named(L"\u043e\u0441\u043a\u043e\u043b\u043e\u043a");

    const child_process::Result result =
        child_process::run_program(RUNNER_FIXTURE_PATH, {"--logfile", log, "--exact", "passes"},
                                   {"XML_OUTPUT_FILE=" + junit, "TEST_TOTAL_SHARDS=1",
                                    "TEST_SHARD_INDEX=0", "TEST_SHARD_STATUS_FILE=" + status});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(child_process::read_file(log), "ok passes\n");
    EXPECT_NE(child_process::read_file(junit).find("<testcase classname=\""), std::string::npos);
    EXPECT_TRUE(fs::exists(directory / L"\u043e\u0441\u043a\u043e\u043b\u043e\u043a"));
    fs::remove_all(directory);
}

}  // namespace
