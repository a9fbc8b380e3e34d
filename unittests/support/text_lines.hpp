#pragma once

// A program's output taken apart line by line, as the tests compare reports.

#include <sstream>
#include <string>
#include <vector>

namespace support {

// The lines of `text`, without their line ends; a final line end starts no empty line.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace support
