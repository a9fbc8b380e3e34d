#pragma once

// Starting the running program again as a child on Windows and reading what it writes: the
// pieces that a test's child process (child_process_windows.cpp) and a statement's process
// (statement_process_windows.cpp) share. Windows only; nothing here is a seam of its own.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.hpp"
#include "platform/child_process.hpp"

namespace runner::child_launch {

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

// The system's words for an error, without the final full stop.
std::string system_message(DWORD error);

// A pipe whose read end the parent reads with overlapped I/O (anonymous pipes cannot do that) and
// whose write end the child inherits.
struct Pipe {
    Handle read;
    Handle write;
};
std::optional<Pipe> make_pipe();

// The running program's file, whatever name it was started by; empty when the system cannot say.
std::wstring own_executable();

// This process's environment with the variables set on top, as the block CreateProcessW takes.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& on_top);

// A report channel as its variable names it for the child (the inherited handle's value), and the
// handle named so; null when the text names none.
std::string channel_text(HANDLE report_write_end);
HANDLE channel_handle(std::string_view channel);

// The status a runner's child ends with when it aborts: Windows' own code for a fatal
// application exit. The C runtime's abort() exits with 3, which a test's exit(3) gives too.
constexpr DWORD aborted_child_status = 0x40000015;

// How a child that ended with this exit code ended: an abort, an exception nothing handled, or an
// exit with that status.
ChildEnd end_from_status(DWORD status);

// The handles a child is started with: its three standard handles (each may be null), and every
// handle it inherits, which must hold the standard ones.
struct ChildHandles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    std::vector<HANDLE> inherited;
};

struct StartedChild {
    Handle process;
    // A job of the child's own that ends it and everything it started once the job's last handle
    // closes; empty where the system gives none.
    Handle job;
};

// Starts `program` with the command line and the environment block, inheriting exactly
// `handles.inherited` (a child started meanwhile by another thread keeps none of them), in a job
// of its own before it runs anything; the error that stopped it otherwise.
Expected<StartedChild, DWORD> start_child(const std::wstring& program, std::wstring command_line,
                                          std::wstring environment, const ChildHandles& handles);

// Reads one pipe with overlapped I/O, one read always pending until its end, handing each piece
// to `into` (a text or a test's output appends it).
class PipeReader {
  public:
    PipeReader(Handle pipe, std::function<void(std::string_view)> into);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool open() const { return open_; }
    HANDLE event() const { return event_.get(); }

    // After the event fired: takes what the read brought and starts the next one.
    void on_event();

    // Once the child has ended, everything it wrote is in the pipe: takes it without waiting for
    // the pipe's end, which a program the child started may hold open.
    void drain();

  private:
    void begin_read();
    bool finish_read(bool wait);
    void stop();

    Handle pipe_;
    Handle event_;
    std::function<void(std::string_view)> into_;
    OVERLAPPED overlapped_{};
    char buffer_[1 << 16];
    bool open_ = true;
    bool pending_ = false;
};

// Reads the pipes (a null reader is skipped) as the child writes them, so that a full pipe never
// holds it up, until the child has ended; then takes what they still hold.
void read_until_ended(HANDLE process, PipeReader* first, PipeReader* second);

}  // namespace runner::child_launch
