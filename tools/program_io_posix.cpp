#include "program_io.hpp"

#include <csignal>

std::vector<std::string> program_arguments(int argc, char** argv) {
    if (argc <= 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

// A reader that goes away is a failed write like any other, reported and not fatal.
void prepare_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
}
