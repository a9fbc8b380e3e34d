// Child processes on Windows: CreateProcessW of the running program's own file with an
// environment block of its own, and two overlapped pipes per child (output, report), each child
// watched by a thread of its own, all of them in a job that ends them once the runner is gone. One
// thread per child rather than one wait over all of them: a wait takes at most 64 handles, and a
// run may have more children than that.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/child_process.hpp"
#include "platform/quoted_command_line.hpp"
#include "platform/signal_names.hpp"
#include "platform/wide_text.hpp"

namespace runner {
namespace {

// The status a runner's child ends with when it aborts: Windows' own code for a fatal
// application exit. The C runtime's abort() exits with 3, which a test's exit(3) gives too.
constexpr DWORD aborted_child_status = 0x40000015;

std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) return "system error " + std::to_string(error);
    return utf8_from_wide(message);
}

std::string failure(std::string_view what) {
    return std::string(what) + ": " + system_message(GetLastError());
}

// Why a child could not be started, from the last error.
Unexpected<StartFailure> start_failure(std::string_view what) {
    const DWORD error = GetLastError();
    const bool for_lack_of_resources =
        error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NOT_ENOUGH_MEMORY ||
        error == ERROR_OUTOFMEMORY || error == ERROR_NO_SYSTEM_RESOURCES ||
        error == ERROR_COMMITMENT_LIMIT;
    return unexpected(StartFailure{failure(what), for_lack_of_resources});
}

// A failed start that names the program, its rights or its format fails the same way again; any
// other failure may be the system's passing want.
bool worth_another_start(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_INVALID_PARAMETER:
        case ERROR_FILENAME_EXCED_RANGE:
            return false;
        default:
            return true;
    }
}
constexpr int start_retries = 3;
constexpr DWORD start_retry_pause_ms = 20;

// The status a child ended by its runner is given: the runner tells that end from every other by
// it.
constexpr DWORD ended_by_runner_status = 0xE0E0DEAD;

// A job that ends every process in it once the last handle to it closes: the runner's, when it
// ends in any way. Each child has one of its own, so that ending a child that ran out of time ends
// what it started too.
HANDLE job_ending_with_runner() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        reset();
        handle_ = std::exchange(other.handle_, nullptr);
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (handle_ != nullptr) CloseHandle(handle_);
        handle_ = nullptr;
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    HANDLE handle_ = nullptr;
};

// A pipe whose read end the parent reads with overlapped I/O (anonymous pipes cannot do that) and
// whose write end the child inherits.
struct Pipe {
    Handle read;
    Handle write;
};

std::optional<Pipe> make_pipe() {
    static std::atomic<unsigned long> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\mirrel-test-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++);
    Pipe pipe;
    pipe.read = Handle(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 1 << 16,
        0, nullptr));
    if (!pipe.read) return std::nullopt;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    pipe.write = Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pipe.write) return std::nullopt;
    return pipe;
}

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

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring_view name_of(std::wstring_view entry) {
    // Entries such as "=C:=C:\dir" name the current directory of a drive: the name starts after
    // the first character.
    return entry.substr(0, entry.find(L'=', 1));
}

// The parent's environment with the command's variables set on top, as the block CreateProcessW
// takes: "NAME=value" entries, each ended by a zero, sorted by name ignoring case, and one more
// zero at the end.
std::wstring environment_block(const ChildCommand& command, HANDLE report_channel) {
    std::vector<std::wstring> set;
    for (const auto& [name, value] : command.environment)
        set.push_back(wide_word(name) + L"=" + wide_word(value));
    set.push_back(wide_word(command.report_channel_variable) + L"=" +
                  std::to_wstring(reinterpret_cast<std::uintptr_t>(report_channel)));

    std::vector<std::wstring> entries;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring_view name = name_of(entry);
            const bool overridden = std::any_of(set.begin(), set.end(), [&](const auto& variable) {
                return same_name(name_of(variable), name);
            });
            if (!overridden) entries.emplace_back(entry);
        }
        FreeEnvironmentStringsW(own);
    }
    entries.insert(entries.end(), set.begin(), set.end());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const std::wstring_view x = name_of(a), y = name_of(b);
        return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                    static_cast<int>(y.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// The running program's file, whatever name it was started by.
std::wstring own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

ChildEnd end_from_status(DWORD status) {
    if (status == aborted_child_status) return {ChildEnd::How::signalled, SIGABRT};
    // The system's statuses of error severity, and the few others known, are the codes of
    // exceptions nothing handled; exit(-1) and the like are not.
    if ((status & 0xF0000000u) == 0xC0000000u || !exception_name(status).empty())
        return {ChildEnd::How::crashed, static_cast<long long>(status)};
    return {ChildEnd::How::exited, static_cast<long long>(status)};
}

// Reads one pipe with overlapped I/O, one read always pending until its end, handing each piece
// to `into` (a text or a test's output appends it).
class PipeReader {
  public:
    PipeReader(Handle pipe, std::function<void(std::string_view)> into)
        : pipe_(std::move(pipe)),
          event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          into_(std::move(into)) {
        if (!pipe_ || !event_) {
            open_ = false;
            return;
        }
        begin_read();
    }
    ~PipeReader() { stop(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool open() const { return open_; }
    HANDLE event() const { return event_.get(); }

    // After the event fired: takes what the read brought and starts the next one.
    void on_event() { finish_read(true); }

    // Once the child has ended, everything it wrote is in the pipe: takes it without waiting for
    // the pipe's end, which a program the child started may hold open.
    void drain() {
        while (open_) {
            if (!finish_read(false)) {
                DWORD available = 0;
                if (PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) &&
                    available > 0) {
                    WaitForSingleObject(event_.get(), INFINITE);
                    continue;
                }
                stop();
            }
        }
    }

  private:
    void begin_read() {
        while (open_) {
            ResetEvent(event_.get());
            overlapped_ = OVERLAPPED{};
            overlapped_.hEvent = event_.get();
            if (ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_) ||
                GetLastError() == ERROR_IO_PENDING) {
                pending_ = true;
                return;
            }
            open_ = false;  // the end of the pipe, or an error that ends it as well
        }
    }

    // False when the pending read has not completed yet (and `wait` is false).
    bool finish_read(bool wait) {
        if (!pending_) return true;
        DWORD got = 0;
        if (!GetOverlappedResult(pipe_.get(), &overlapped_, &got, wait ? TRUE : FALSE)) {
            if (GetLastError() == ERROR_IO_INCOMPLETE) return false;
            pending_ = false;
            open_ = false;
            return true;
        }
        pending_ = false;
        into_(std::string_view(buffer_, got));
        begin_read();
        return true;
    }

    void stop() {
        if (pending_) {
            CancelIoEx(pipe_.get(), &overlapped_);
            DWORD got = 0;
            if (GetOverlappedResult(pipe_.get(), &overlapped_, &got, TRUE))
                into_(std::string_view(buffer_, got));
            pending_ = false;
        }
        open_ = false;
    }

    Handle pipe_;
    Handle event_;
    std::function<void(std::string_view)> into_;
    OVERLAPPED overlapped_{};
    char buffer_[1 << 16];
    bool open_ = true;
    bool pending_ = false;
};

}  // namespace

struct ChildProcesses::State {
    std::wstring program = own_executable();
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
        run.end = end_from_status(status);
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
        for (;;) {
            HANDLE waited[3] = {process};
            PipeReader* readers[3] = {nullptr};
            DWORD count = 1;
            for (PipeReader* reader : {output_reader ? &*output_reader : nullptr, &report_reader}) {
                if (reader == nullptr || !reader->open()) continue;
                readers[count] = reader;
                waited[count++] = reader->event();
            }
            const DWORD which = WaitForMultipleObjects(count, waited, FALSE, INFINITE);
            if (which > WAIT_OBJECT_0 && which < WAIT_OBJECT_0 + count) {
                readers[which - WAIT_OBJECT_0]->on_event();
                continue;
            }
            // The child has ended (or the wait failed, and then its end is waited for alone).
            if (which != WAIT_OBJECT_0) WaitForSingleObject(process, INFINITE);
            break;
        }
        report_reader.drain();
        if (output_reader) output_reader->drain();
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
    std::optional<Pipe> report = make_pipe();
    if (!report) return start_failure("cannot create a pipe");
    std::optional<Pipe> output;
    Handle input, output_write, error_write;
    if (command.capture_output) {
        output = make_pipe();
        if (!output) return start_failure("cannot create a pipe");
    } else {
        output_write = inheritable_copy(STD_OUTPUT_HANDLE);
        error_write = inheritable_copy(STD_ERROR_HANDLE);
    }
    input = inheritable_copy(STD_INPUT_HANDLE);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output ? output->write.get() : output_write.get();
    startup.StartupInfo.hStdError = output ? output->write.get() : error_write.get();

    // Only this child's own handles are inherited: a child started meanwhile by another thread
    // must not keep this one's pipes open.
    std::vector<HANDLE> inherited = {report->write.get()};
    for (HANDLE handle : {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput,
                          startup.StartupInfo.hStdError}) {
        if (handle != nullptr &&
            std::find(inherited.begin(), inherited.end(), handle) == inherited.end())
            inherited.push_back(handle);
    }
    SIZE_T attributes_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
    std::vector<unsigned char> attributes_memory(attributes_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_memory.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributes_size))
        return start_failure("cannot start a child process");
    const bool listed = UpdateProcThreadAttribute(
        attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
        inherited.size() * sizeof(HANDLE), nullptr, nullptr);
    startup.lpAttributeList = attributes;

    std::wstring command_line = quoted_command_line(command.args);
    std::wstring environment = environment_block(command, report->write.get());
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes the job. A start can
    // fail for a moment on a loaded system (seen as ERROR_INTERNAL_ERROR); the test has not run
    // then, so a few more tries cost nothing but the wait.
    BOOL ok = FALSE;
    for (int attempt = 0; listed && !ok; ++attempt) {
        ok = CreateProcessW(
            state_->program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
            CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
            environment.data(), nullptr, &startup.StartupInfo, &started);
        if (ok || attempt == start_retries || !worth_another_start(GetLastError())) break;
        Sleep(start_retry_pause_ms << attempt);
    }
    // The reason is read before anything else can set the last error.
    std::optional<Unexpected<StartFailure>> error;
    if (!ok) error = start_failure("cannot start a child process");
    DeleteProcThreadAttributeList(attributes);
    if (error) return *error;
    Handle job(job_ending_with_runner());
    if (job && !AssignProcessToJobObject(job.get(), started.hProcess)) job.reset();
    state_->jobs[id] = std::move(job);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);

    // The child holds the write ends now; the pipes end when it (and what it started) let go.
    report->write.reset();
    if (output) output->write.reset();
    ChildRun run;
    run.id = id;
    State::Child child;
    child.id = id;
    child.process = Handle(started.hProcess);
    child.watcher =
        std::thread([state = state_.get(), process = started.hProcess,
                     output_read = output ? std::move(output->read) : Handle(),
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

// Handles are written in the variable as the decimal number of their value.
HANDLE channel_handle(std::string_view channel) {
    std::uintptr_t value = 0;
    const auto parsed = std::from_chars(channel.data(), channel.data() + channel.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != channel.data() + channel.size() || value == 0)
        return nullptr;
    return reinterpret_cast<HANDLE>(value);
}

// A runner's child that aborts ends with a status of its own, so that its runner can tell an
// abort from exit(3).
void end_aborted_child(int) {
    TerminateProcess(GetCurrentProcess(), aborted_child_status);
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
    if (const HANDLE handle = channel_handle(channel))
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
    const HANDLE handle = channel_handle(channel);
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
