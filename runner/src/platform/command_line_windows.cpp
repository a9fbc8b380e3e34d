#include "command_line.hpp"

#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include "quoted_command_line.hpp"
#include "wide_text.hpp"

namespace runner {

// main's narrow arguments are already converted to the ANSI code page, losing what it cannot
// show; the UTF-16 command line is what the user typed.
std::vector<std::string> command_line_words(int argc, char** argv) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> converted;
    converted.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) converted.push_back(utf8_from_wide(words[i]));
    LocalFree(words);
    return converted;
}

std::wstring quoted_command_line(const std::vector<std::string>& args) {
    std::wstring line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring word = wide_word(args[i]);
        if (i == 0) {
            // The program name is read up to the next quote, backslashes as they are; a file
            // name holds no quote.
            line.append(L"\"").append(word).append(L"\"");
            continue;
        }
        line.push_back(L' ');
        if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
            line.append(word);
            continue;
        }
        line.push_back(L'"');
        std::size_t backslashes = 0;
        for (const wchar_t c : word) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes count only before a quote: there each stands for half of what is
            // written, and the quote itself needs one more.
            if (c == L'"') backslashes = backslashes * 2 + 1;
            line.append(backslashes, L'\\');
            backslashes = 0;
            line.push_back(c);
        }
        line.append(backslashes * 2, L'\\');
        line.push_back(L'"');
    }
    return line;
}

}  // namespace runner
