#pragma once

// What must hold for every command line and environment handed to the runner's option
// processing: the fuzz harness and the replay test check the same thing.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

struct CommandLineInput {
    std::vector<std::string> args;
    std::map<std::string, std::string, std::less<>> environment;
};

// The words of the input (see argument_bytes.hpp); a word whose first byte is 0x01 is not an
// argument but sets a variable: its second byte picks one of the variables the runner reads
// (modulo their number), the rest is the value. A later setting of the same variable wins.
CommandLineInput command_line_from_bytes(std::span<const std::uint8_t> bytes);

// Processes the input twice and checks: the result is options, help or an error; both runs
// agree; the help page starts with its usage line; an error has a message. Returns a
// description of the first violation, if any.
std::optional<std::string> runner_options_violation(const CommandLineInput& input);

}  // namespace fuzzing
