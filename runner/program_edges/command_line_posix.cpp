/*
 * Copies main's arguments into owned strings, bytes unchanged.
 */
#include "program_edges/command_line.hpp"

namespace program_edges {

std::vector<std::string> command_line_words(int argc, char** argv) {
    // The range stops before argv[argc], a null no string accepts.
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace program_edges
