#pragma once

// The command line of `tasks`:  tasks [-v] run NAME [--times N]  |  tasks [-v] list

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "mirrel/argparse/error.hpp"

namespace tasks {

struct Run {
    std::string name;
    std::uint32_t times = 1;
};
struct List {};

struct Invocation {
    bool verbose = false;
    std::variant<Run, List> command;
};

// Everything after the program name is matched; a help or version request comes back as a
// report of that kind, with its text as the message.
std::variant<Invocation, argparse::ErrorReport> parse_command_line(
    const std::vector<std::string>& args);

// The error as the user sees it: "error: ...", the usage and a hint.
std::string describe(const argparse::ErrorReport& error);

}  // namespace tasks
