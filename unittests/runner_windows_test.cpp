// The Windows command line a child is started with splits back into exactly the words it was
// given, as the child's C runtime and CommandLineToArgvW split it.

#include <gtest/gtest.h>

#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/quoted_command_line.hpp"
#include "platform/wide_text.hpp"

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

}  // namespace
