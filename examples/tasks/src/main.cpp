/*
 * Parses the command line, then lists the tasks or runs one. Output and requested help go to
 * standard output, diagnostics to standard error. The exit code is 0 for success or help, 2 for a
 * line that does not parse and 1 for an unknown task.
 */
#include <iostream>

#include "cli.hpp"
#include "runner.hpp"

int main(int argc, char** argv) {
    const auto parsed = tasks::parse_command_line({argv, argv + argc});
    if (const auto* error = std::get_if<argparse::ErrorReport>(&parsed)) {
        if (error->is_help_or_version()) {
            std::cout << tasks::describe(*error);
            return 0;
        }
        std::cerr << tasks::describe(*error);
        return 2;
    }
    const auto& invocation = std::get<tasks::Invocation>(parsed);
    if (std::holds_alternative<tasks::List>(invocation.command)) {
        for (const auto name : tasks::task_names()) std::cout << name << "\n";
        return 0;
    }
    const auto& run = std::get<tasks::Run>(invocation.command);
    if (invocation.verbose) std::cerr << "running " << run.name << " " << run.times << " times\n";
    const auto output = tasks::run_task(run.name, run.times);
    // This tests for a missing result, not for empty text: --times 0 prints nothing and still
    // succeeds.
    if (!output) {
        std::cerr << "error: no task named '" << run.name << "'\n";
        return 1;
    }
    std::cout << *output;
    return 0;
}
