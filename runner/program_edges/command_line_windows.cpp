#include "program_edges/command_line.hpp"

#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include <string_view>

#include "mirrel/debugrepr/utf8.hpp"

namespace program_edges {

// main's narrow arguments are already converted to the ANSI code page, losing what it cannot
// show; the UTF-16 command line is what the user typed.
std::vector<std::string> command_line_words(int argc, char** argv) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> converted;
    converted.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        converted.push_back(debugrepr::utf8_from_utf16(std::wstring_view(words[i])));
    LocalFree(words);
    return converted;
}

}  // namespace program_edges
