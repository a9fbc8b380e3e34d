#pragma once

// Completion outcomes as one line a table can hold: the offered words, blank-separated, in the
// order offered, then "files after 'PREFIX'" when file names are asked for.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/argparse/complete.hpp"

namespace complete_support {

inline std::string offered(const argparse::Command& root, std::vector<std::string_view> before,
                           std::string_view partial) {
    const argparse::Completion completion = argparse::complete(root, before, partial);
    std::string out;
    for (const argparse::Candidate& candidate : completion.candidates) {
        if (!out.empty()) out += ' ';
        out += std::string(candidate.prefix) + std::string(candidate.word);
    }
    if (completion.files_after) {
        if (!out.empty()) out += ' ';
        out += "files after '" + std::string(*completion.files_after) + "'";
    }
    return out;
}

}  // namespace complete_support
