/*
 * Rebuilds the program's words as UTF-8 from the UTF-16 command line, and switches both output
 * streams to binary.
 */
#include "program_io.hpp"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include "mirrel/debugrepr/utf8.hpp"

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        if (argc <= 1) return {};
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(debugrepr::utf8_from_utf16(std::wstring_view(words[i])));
    }
    // The array and its strings are one block, so one `LocalFree` releases both.
    LocalFree(words);
    return arguments;
}

void prepare_standard_streams() {
    // Text mode would write each "\n" as "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
