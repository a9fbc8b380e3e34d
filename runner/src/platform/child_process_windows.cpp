// Child processes on Windows: CreateProcessW of the running program's own file with an
// environment block of its own, and two overlapped pipes per child (output, report), each child
// watched by a thread of its own, all of them in a job that ends them once the runner is gone. One
// thread per child rather than one wait over all of them: a wait takes at most 64 handles, and a
// run may have more children than that.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/child_launch_windows.hpp"
#include "platform/child_process.hpp"
#include "platform/quoted_command_line.hpp"

namespace runner {
namespace {

using child_launch::Handle;
using child_launch::PipeReader;

// Why a child could not be started.
Unexpected<StartFailure> start_failure(std::string_view what, DWORD error) {
    const bool for_lack_of_resources =
        error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NOT_ENOUGH_MEMORY ||
        error == ERROR_OUTOFMEMORY || error == ERROR_NO_SYSTEM_RESOURCES ||
        error == ERROR_COMMITMENT_LIMIT;
    return unexpected(StartFailure{std::string(what) + ": " + child_launch::system_message(error),
                                   for_lack_of_resources});
}

Unexpected<StartFailure> start_failure(std::string_view what) {
    return start_failure(what, GetLastError());
}

// The status a child ended by its runner is given: the runner tells that end from every other by
// it.
constexpr DWORD ended_by_runner_status = 0xE0E0DEAD;

// An inheritable copy of one of the parent's standard handles; empty when it has none.
Handle inheritable_copy(DWORD which) {
    const HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return {};
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        return {};
    }
    return Handle(copy);
}

}  // namespace

struct ChildProcesses::State {
    std::wstring program = child_launch::own_executable();
    std::mutex mutex;
    std::condition_variable ended;
    std::deque<ChildRun> finished;  // guarded by mutex
    struct Child {
        std::size_t id = 0;
        Handle process;
        std::thread watcher;
    };
    std::vector<Child> children;  // joined once they have handed over their run
    std::size_t running = 0;
    // Each child's job, kept until the run is over: what a test left running lives as long as the
    // run, as it did when all children shared one job. Absent where the system gives none (the
    // child then outlives a runner that dies, and only the child itself is ended).
    std::unordered_map<std::size_t, Handle> jobs;

    // Collects one child's output and report until it ends, then hands over its run.
    void watch(HANDLE process, Handle output, Handle report, ChildRun run) {
        collect(process, std::move(output), std::move(report), run);
        DWORD status = 0;
        GetExitCodeProcess(process, &status);
        run.end = child_launch::end_from_status(status);
        const std::lock_guard lock(mutex);
        finished.push_back(std::move(run));
        ended.notify_all();
    }

    static void collect(HANDLE process, Handle output, Handle report, ChildRun& run) {
        std::optional<PipeReader> output_reader;
        if (output) {
            output_reader.emplace(std::move(output),
                                  [&run](std::string_view piece) { run.output.append(piece); });
        }
        PipeReader report_reader(std::move(report),
                                 [&run](std::string_view piece) { run.report.append(piece); });
        child_launch::read_until_ended(process, output_reader ? &*output_reader : nullptr,
                                       &report_reader);
    }

    void join_finished() {
        for (auto child = children.begin(); child != children.end();) {
            if (WaitForSingleObject(child->process.get(), 0) != WAIT_OBJECT_0) {
                ++child;
                continue;
            }
            child->watcher.join();
            child = children.erase(child);
        }
    }
};

ChildProcesses::ChildProcesses() : state_(std::make_unique<State>()) {}

ChildProcesses::~ChildProcesses() {
    for (State::Child& child : state_->children) TerminateProcess(child.process.get(), 1);
    for (State::Child& child : state_->children) child.watcher.join();
}

std::optional<ChildRun> ChildProcesses::end(std::size_t id) {
    auto& children = state_->children;
    const auto child = std::find_if(children.begin(), children.end(),
                                    [&](const State::Child& c) { return c.id == id; });
    if (child == children.end()) return std::nullopt;
    if (WaitForSingleObject(child->process.get(), 0) != WAIT_OBJECT_0) {
        const auto job = state_->jobs.find(id);
        if (job == state_->jobs.end() || !job->second ||
            !TerminateJobObject(job->second.get(), ended_by_runner_status)) {
            TerminateProcess(child->process.get(), ended_by_runner_status);
        }
    }
    // Its watcher hands over what it left once the process has ended.
    std::optional<ChildRun> run;
    {
        std::unique_lock lock(state_->mutex);
        auto& finished = state_->finished;
        auto mine = finished.end();
        state_->ended.wait(lock, [&] {
            mine = std::find_if(finished.begin(), finished.end(),
                                [&](const ChildRun& r) { return r.id == id; });
            return mine != finished.end();
        });
        run = std::move(*mine);
        finished.erase(mine);
    }
    --state_->running;
    state_->join_finished();
    if (run->end.how == ChildEnd::How::exited && run->end.code == ended_by_runner_status)
        run->ended_by_runner = true;
    return run;
}

std::size_t ChildProcesses::running() const {
    return state_->running;
}

Expected<void, StartFailure> ChildProcesses::start(std::size_t id, const ChildCommand& command,
                                                   std::optional<Clock::time_point>) {
    if (state_->program.empty()) return start_failure("cannot find the running program");
    std::optional<child_launch::Pipe> report = child_launch::make_pipe();
    if (!report) return start_failure("cannot create a pipe");
    std::optional<child_launch::Pipe> output;
    Handle input, output_write, error_write;
    if (command.capture_output) {
        output = child_launch::make_pipe();
        if (!output) return start_failure("cannot create a pipe");
    } else {
        output_write = inheritable_copy(STD_OUTPUT_HANDLE);
        error_write = inheritable_copy(STD_ERROR_HANDLE);
    }
    input = inheritable_copy(STD_INPUT_HANDLE);

    child_launch::ChildHandles handles;
    handles.input = input.get();
    handles.output = output ? output->write.get() : output_write.get();
    handles.error = output ? output->write.get() : error_write.get();
    // Only this child's own handles are inherited: a child started meanwhile by another thread
    // must not keep this one's pipes open.
    handles.inherited = {report->write.get(), handles.input, handles.output, handles.error};

    std::vector<std::pair<std::string, std::string>> variables = command.environment;
    variables.emplace_back(command.report_channel_variable,
                           child_launch::channel_text(report->write.get()));
    Expected<child_launch::StartedChild, DWORD> started =
        child_launch::start_child(state_->program, quoted_command_line(command.args),
                                  child_launch::environment_block(variables), handles);
    if (!started) return start_failure("cannot start a child process", started.reason());
    state_->jobs[id] = std::move(started->job);

    // The child holds the write ends now; the pipes end when it (and what it started) let go.
    report->write.reset();
    if (output) output->write.reset();
    ChildRun run;
    run.id = id;
    State::Child child;
    child.id = id;
    const HANDLE process = started->process.get();
    child.process = std::move(started->process);
    child.watcher = std::thread(
        [state = state_.get(), process, output_read = output ? std::move(output->read) : Handle(),
         report_read = std::move(report->read), run = std::move(run)]() mutable {
            state->watch(process, std::move(output_read), std::move(report_read), std::move(run));
        });
    state_->children.push_back(std::move(child));
    ++state_->running;
    return {};
}

std::optional<ChildRun> ChildProcesses::wait_any(std::optional<Clock::time_point> deadline) {
    std::optional<ChildRun> run;
    {
        std::unique_lock lock(state_->mutex);
        auto ready = [&] { return !state_->finished.empty() || state_->running == 0; };
        if (deadline) {
            state_->ended.wait_until(lock, *deadline, ready);
        } else {
            state_->ended.wait(lock, ready);
        }
        if (state_->finished.empty()) return std::nullopt;
        run = std::move(state_->finished.front());
        state_->finished.pop_front();
    }
    --state_->running;
    state_->join_finished();
    return run;
}

namespace {

// A runner's child that aborts ends with a status of its own, so that its runner can tell an
// abort from exit(3).
void end_aborted_child(int) {
    TerminateProcess(GetCurrentProcess(), child_launch::aborted_child_status);
}

LPTOP_LEVEL_EXCEPTION_FILTER filter_before_child = nullptr;

// An exception nothing handled ends the child at once, its code the exit status: no debugger is
// started, no error box waits for a click (Wine starts its debugger whatever the error mode).
LONG WINAPI end_crashed_child(EXCEPTION_POINTERS* exception) {
    if (filter_before_child != nullptr) {
        const LONG verdict = filter_before_child(exception);
        if (verdict != EXCEPTION_CONTINUE_SEARCH) return verdict;
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// Windows has no fork: every child is started afresh, and there is no template to lose.
std::optional<TemplateLoss> ChildProcesses::take_template_loss() {
    return std::nullopt;
}

void claim_report_channel(std::string_view channel) {
    if (const HANDLE handle = child_launch::channel_handle(channel))
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    // How this process ends is for the runner to tell.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    filter_before_child = SetUnhandledExceptionFilter(end_crashed_child);
    std::signal(SIGABRT, end_aborted_child);
    // The test's output reaches the runner byte for byte, as the runner writes its own reports
    // ("\n" stays "\n"), and standard error unbuffered, as C has it elsewhere: what a test wrote
    // there before it aborted is not lost with the process.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool write_to_report_channel(std::string_view channel, std::string_view bytes) {
    const HANDLE handle = child_launch::channel_handle(channel);
    if (handle == nullptr) return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace runner
