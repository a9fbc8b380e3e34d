#pragma once

// What differs between two runs of the same tests: timings, thread ids, and the column a compiler
// reports for a call. Masked, two reports compare as texts.

#include <regex>
#include <string>

inline std::string masked(const std::string& text) {
    std::string out =
        std::regex_replace(text, std::regex(R"(finished in \d+\.\d\ds)"), "finished in T.TTs");
    out = std::regex_replace(out, std::regex(R"(\(\d+\) panicked)"), "(TID) panicked");
    // g++ reports the column of a call's parenthesis, clang that of its name.
    out = std::regex_replace(out, std::regex(R"((panicked at [^:\n]+:\d+):\d+:)"), "$1:COL:");
    return std::regex_replace(out, std::regex(R"(<\d+\.\d{3}s>)"), "<T.TTTs>");
}
