#pragma once

// First stage of the command line: sorts the words into filters and option occurrences, refusing
// unknown options, missing or unexpected values and repeated options. No meaning is given to any
// value here.

#include <array>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "options/option_problem.hpp"
#include "options/option_table.hpp"

namespace runner {

struct CommandWords {
    std::vector<std::string> filters;
    // Per option, the value of each occurrence in order (an empty text for a flag).
    std::array<std::vector<std::string>, option_count> occurrences;

    bool has(OptionId id) const { return !occurrences[index_of(id)].empty(); }
    // The value of a non-repeatable option that was given.
    const std::string& value(OptionId id) const { return occurrences[index_of(id)].front(); }
    const std::vector<std::string>& values(OptionId id) const { return occurrences[index_of(id)]; }
};

// `args` starts with the program name, which is skipped. The first failure in word order wins.
//
// Syntax: "--" ends the options; "--name" and "--name=value" are long options, a value option
// without "=" takes the next word whatever it looks like; "-" alone is a filter; "-abc" is a
// cluster of short flags, and a short value option takes the rest of its word ("-Zvalue") or, when
// it ends the word, the next word.
Expected<CommandWords, OptionProblem> split_command_words(const std::vector<std::string>& args);

}  // namespace runner
