// Child processes on Windows: not built yet. Isolated runs report that the child could not be
// started, so every test asked to run isolated fails with that reason rather than running
// unisolated unnoticed. A build that can unwind runs tests on threads by default.

#include <csignal>

#include "child_process.hpp"

namespace runner {

struct ChildProcesses::State {};

ChildProcesses::ChildProcesses() : state_(std::make_unique<State>()) {}
ChildProcesses::~ChildProcesses() = default;

std::optional<std::string> ChildProcesses::start(std::size_t, const ChildCommand&) {
    return std::string("running tests in child processes is not available on Windows");
}

std::optional<ChildRun> ChildProcesses::wait_any(std::optional<Clock::time_point>) {
    return std::nullopt;
}

std::size_t ChildProcesses::running() const {
    return 0;
}

std::optional<std::string> take_report_channel(std::string_view) {
    return std::nullopt;
}

bool write_to_report_channel(std::string_view, std::string_view) {
    return false;
}

// The signals of the C runtime; Windows knows no others.
std::string_view signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGSEGV: return "SIGSEGV";
        case SIGTERM: return "SIGTERM";
        case SIGABRT: return "SIGABRT";
        default: return {};
    }
}

}  // namespace runner
