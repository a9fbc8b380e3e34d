#pragma once

// What each platform gives the crash note: its hook for fatal signals (or exceptions), a way to
// write to standard error that is safe inside that hook, and room for the hook to run in when a
// test has used up its thread's stack.

#include <cstddef>
#include <filesystem>
#include <memory>

namespace runner::crash_hooks {

// What the hooks call first when the process receives a fatal signal (a fault that Windows raises
// as an exception comes as the signal its C runtime names it). Runs inside the hook: it may not
// allocate or take a lock.
using FatalSignalNote = void (*)(int signal);

// Installs the hooks, which call `note`, and later puts back what was there before.
void install(FatalSignalNote note);
void remove();

// Writes the bytes to standard error without allocating or taking a lock.
void write_to_standard_error(const char* data, std::size_t size);

// Deletes the file at this native path without allocating or taking a lock.
void delete_file(const std::filesystem::path::value_type* path);

// Room of the calling thread's own for the hooks to run in, kept for the object's lifetime. Where
// the thread already has such room (or the platform needs none) this holds nothing.
class HandlerStack {
  public:
    HandlerStack();
    ~HandlerStack();
    HandlerStack(const HandlerStack&) = delete;
    HandlerStack& operator=(const HandlerStack&) = delete;

  private:
    std::unique_ptr<char[]> memory_;
};

}  // namespace runner::crash_hooks
