/*
 * Copies main's argument words unchanged, so argv must hold argc non-null strings.
 */
#include "platform/command_line.hpp"

namespace runner {

std::vector<std::string> command_line_words(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace runner
