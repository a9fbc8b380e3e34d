#pragma once

// Running tests in child processes of the running program and collecting what each leaves behind.
// The one platform seam of isolated runs: everything else about them is standard C++.
//
// Where the system can (Linux), children are forked from a template: the program started once
// more for the run, which runs no test and stays single-threaded, so that a child costs a fork
// rather than the program's whole start-up. Elsewhere, and whenever the template cannot serve,
// each child is started afresh.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "base/test_output.hpp"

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

// Why the run stopped forking children from its template.
struct TemplateLoss {
    enum class Why {
        ended,           // it ended by itself or was ended from outside: `end` says how
        did_not_answer,  // it did not answer within `waited` and was ended (`stopped`: it was
                         // stopped then, as by SIGSTOP)
        request_failed,  // a request could not be sent to it (`error`) and it was ended
    };
    Why why = Why::ended;
    ChildEnd end;
    std::chrono::milliseconds waited{0};
    bool stopped = false;
    int error = 0;
};

// Why a child could not be started.
struct StartFailure {
    std::string message;
    // True when the system lacks something that a running child gives back when it ends (open
    // files, memory, processes): the start may succeed once one has ended.
    bool for_lack_of_resources = false;
};

struct ChildRun {
    std::size_t id = 0;  // the id the child was started with
    TestOutput output;   // empty when output was not captured
    std::string report;  // everything the child wrote to its report channel
    ChildEnd end;
    // True when end() ended it: it was still running then.
    bool ended_by_runner = false;
};

// The children of one run. Not thread-safe: one thread starts and waits.
class ChildProcesses {
  public:
    using Clock = std::chrono::steady_clock;

    // While it exists, a signal that asks the process to end (an interrupt, a termination, a
    // hang-up) ends every child with what it started, then the process as the signal asks. Where
    // the system allows, a child also ends when its runner dies without warning. One at a time in
    // a process.
    ChildProcesses();
    ~ChildProcesses();  // ends and reaps the children still running
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;

    // Starts a child from the image of the program the process started with (a rebuild meanwhile
    // does not reach the children), forked from the template when there is one; why it could not
    // be started otherwise. The child runs nothing of its test before the runner knows it. No wait
    // on the template lasts past `act_by` (the next moment the runner has a limit to enforce):
    // a template still starting then is waited for again at the next start, meanwhile the child
    // is started afresh; one that does not answer a request, stopped or stuck, is ended.
    Expected<void, StartFailure> start(std::size_t id, const ChildCommand& command,
                                       std::optional<Clock::time_point> act_by);

    // Once, after the run stopped forking from its template before the run ended (it crashed, was
    // killed or stopped from outside, or failed to answer), seen when a child was to be forked,
    // while waiting or now: why. Children are started afresh from then on.
    std::optional<TemplateLoss> take_template_loss();

    // Waits until a child has ended and returns what it left; empty when the deadline came first
    // or when no child is running. A child has ended when its process has, whatever a program it
    // started still holds open.
    std::optional<ChildRun> wait_any(std::optional<Clock::time_point> deadline);

    // Ends the child with everything it started (itself, its process group and whatever it left
    // to the run; its job on Windows) unless it has ended already, and returns what it left, as
    // wait_any would. Empty for an id that is not running.
    std::optional<ChildRun> end(std::size_t id);

    std::size_t running() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// In a child: takes the report channel its runner named for this process alone (programs the test
// starts do not inherit it; the variable that named it must already be gone from the
// environment). Where the platform needs it, the process is also made ready to end in ways its
// runner can tell apart, to end with its runner, and to keep what its test starts within its
// runner's reach.
void claim_report_channel(std::string_view channel);

// In a child: writes to the report channel. False when it could not be written whole.
bool write_to_report_channel(std::string_view channel, std::string_view bytes);

}  // namespace runner
