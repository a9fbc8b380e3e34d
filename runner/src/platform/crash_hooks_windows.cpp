// The crash note on Windows: an unhandled-exception filter for faults (an access violation is
// reported as SIGSEGV, as the C runtime names it) and a SIGABRT handler for abort and failed
// asserts. Both hand on to what was there before, so the process still ends as it would have.

#include <csignal>

#include <windows.h>

#include <atomic>

#include "platform/crash_hooks.hpp"

namespace runner::crash_hooks {
namespace {

std::atomic<FatalSignalNote> installed_note{nullptr};

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
void (*previous_abort_handler)(int) = SIG_DFL;

int signal_of(DWORD exception_code) {
    switch (exception_code) {
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
            return SIGILL;
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_FLT_INVALID_OPERATION:
        case EXCEPTION_FLT_OVERFLOW:
        case EXCEPTION_INT_OVERFLOW:
            return SIGFPE;
        default:
            return SIGSEGV;
    }
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* exception) {
    if (const FatalSignalNote note = installed_note.load())
        note(signal_of(exception->ExceptionRecord->ExceptionCode));
    return previous_filter != nullptr ? previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int signal) {
    if (const FatalSignalNote note = installed_note.load()) note(signal);
    std::signal(SIGABRT, previous_abort_handler);
    std::raise(SIGABRT);
}

}  // namespace

void install(FatalSignalNote note) {
    installed_note.store(note);
    previous_filter = SetUnhandledExceptionFilter(on_unhandled_exception);
    previous_abort_handler = std::signal(SIGABRT, on_abort);
}

void remove() {
    SetUnhandledExceptionFilter(previous_filter);
    std::signal(SIGABRT, previous_abort_handler);
}

void write_to_standard_error(const char* data, std::size_t size) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, static_cast<DWORD>(size), &written, nullptr);
}

void delete_file(const wchar_t* path) {
    DeleteFileW(path);
}

// The system keeps room of its own for the exception filter when a thread's stack overflows.
HandlerStack::HandlerStack() = default;
HandlerStack::~HandlerStack() = default;

}  // namespace runner::crash_hooks
