#pragma once

// Starting the running program afresh as child processes and collecting what each leaves behind.
// The one platform seam of isolated runs: everything else about them is standard C++.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {

struct ChildCommand {
    // The child's arguments, its program name first. The program started is always the running
    // executable itself, whatever the name says.
    std::vector<std::string> args;
    // Set in the child on top of the parent's environment. The child finds its report channel in
    // the variable named by `report_channel_variable`, which is set for it.
    std::vector<std::pair<std::string, std::string>> environment;
    std::string report_channel_variable;
    // True: the child's standard output and standard error go into ChildRun::output (both into one
    // stream, in the order written). False: the child writes to the parent's own streams.
    bool capture_output = true;
};

// How a child process ended.
struct ChildEnd {
    // crashed: ended by an exception nothing handled (Windows), whose code is the exit status.
    enum class How { exited, signalled, crashed };
    How how = How::exited;
    long long code = 0;  // the exit status, the signal's number or the exception's code
};

struct ChildRun {
    std::size_t id = 0;  // the id the child was started with
    std::string output;  // empty when output was not captured
    std::string report;  // everything the child wrote to its report channel
    ChildEnd end;
};

// The children of one run. Not thread-safe: one thread starts and waits.
class ChildProcesses {
  public:
    using Clock = std::chrono::steady_clock;

    ChildProcesses();
    ~ChildProcesses();  // ends and reaps the children still running
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts a child; the error's text when it could not be started.
    std::optional<std::string> start(std::size_t id, const ChildCommand& command);

    // Waits until a child has ended and returns what it left; empty when the deadline came first
    // or when no child is running.
    std::optional<ChildRun> wait_any(std::optional<Clock::time_point> deadline);

    std::size_t running() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// In a child: the report channel its runner named in the variable, which is removed from the
// environment so that programs the test starts do not take the channel for theirs. Empty in a
// process that is not a runner's child. Where the platform needs it, the process is also made
// ready to end in ways its runner can tell apart.
std::optional<std::string> take_report_channel(std::string_view variable);

// In a child: writes to the report channel. False when it could not be written whole.
bool write_to_report_channel(std::string_view channel, std::string_view bytes);

// Why a child ended before its test did, as the test's failure note says it: "aborted",
// "killed by signal 11 (SIGSEGV)", "crashed with exception 0xC0000005 (access violation)",
// "exited with status 3 before the test finished".
std::string describe_early_end(const ChildEnd& end);

// A signal's conventional name, such as "SIGSEGV"; empty when unknown.
std::string_view signal_name(int signal);

// An exception's conventional name, such as "access violation" for 0xC0000005; empty when
// unknown or where processes do not end by exceptions.
std::string_view exception_name(long long code);

}  // namespace runner
