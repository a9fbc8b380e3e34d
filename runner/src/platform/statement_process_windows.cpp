// The statement's process on Windows: not started yet. A check that a statement ends the process
// fails there with this reason rather than run the statement in the test's own process.

#include "platform/statement_process.hpp"

namespace runner {

Expected<StatementRun, std::string> run_statement_process(
    const std::vector<std::string>&, const std::vector<std::pair<std::string, std::string>>&,
    const std::string&) {
    return unexpected(std::string(
        "the statement's own process cannot be started on Windows yet: the check did not run"));
}

}  // namespace runner
