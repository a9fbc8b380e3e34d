#pragma once

// Names for parameterised cases. Without them GoogleTest names a case by its parameter's bytes,
// which hold heap addresses: CTest then lists names that change from run to run and collide.
// A case is named by its position and by what its parameter prints as, reduced to the letters
// and digits a test name may hold, so it is stable, unique and still says what it tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace case_names {

inline constexpr std::size_t longest_name = 60;

struct ByPrintedParam {
    template <typename Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const {
        // Led by a letter: CTest shows a name of digits alone as the parameter's printed value
        // instead.
        std::string name = "case" + std::to_string(info.index);
        bool after_gap = true;
        for (const unsigned char c : testing::PrintToString(info.param)) {
            const bool word_char =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!word_char) {
                after_gap = true;
                continue;
            }
            if (name.size() + (after_gap ? 2 : 1) > longest_name) break;
            if (after_gap) name += '_';
            name += static_cast<char>(c);
            after_gap = false;
        }
        return name;
    }
};

}  // namespace case_names
