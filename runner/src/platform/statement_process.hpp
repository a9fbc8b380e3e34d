#pragma once

// A process of the running program started again to run one statement of a test, and what it
// left: how it ended, what it wrote on its standard error and on its report channel.

#include <string>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "platform/child_process.hpp"

namespace runner {

struct StatementRun {
    ChildEnd end;
    std::string error_output;  // its standard error; its standard output goes nowhere
    std::string report;        // what it wrote on its report channel
};

// Starts the program's own image with these arguments, with the variables set on top of this
// process's environment and the variable `report_channel_variable` naming its report channel,
// and waits until it has ended. Why it could not be started, otherwise.
Expected<StatementRun, std::string> run_statement_process(
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& variables,
    const std::string& report_channel_variable);

}  // namespace runner
