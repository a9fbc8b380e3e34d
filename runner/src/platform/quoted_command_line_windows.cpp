#include "platform/quoted_command_line.hpp"

#include "platform/wide_text.hpp"

namespace runner {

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
