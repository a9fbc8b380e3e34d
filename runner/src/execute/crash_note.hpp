#pragma once

// When a test brings down the runner's own process (a fatal signal: a bad memory access, an
// abort, a failed assert), the report is lost with it. The crash note at least says which test was
// running and how to find out more: one line on standard error, written from the signal handler.

#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/crash_hooks.hpp"
#include "mirrel/runner/test.hpp"

namespace runner {

class CrashNote {
  public:
    // Room for `slots` tests running at once; installs the signal handlers until destroyed.
    explicit CrashNote(std::size_t slots);
    ~CrashNote();
    CrashNote(const CrashNote&) = delete;
    CrashNote& operator=(const CrashNote&) = delete;

    // Marks the test as running on the calling thread for its lifetime, and gives the thread room
    // to write the note in should the test overflow its stack.
    class Running {
      public:
        Running(CrashNote& note, const TestDescriptor& test);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

      private:
        CrashNote& note_;
        std::size_t slot_;
        const TestDescriptor* previous_;
        crash_hooks::HandlerStack handler_stack_;
    };

    // Called from the signal handler: no allocation, no locks.
    void write_note(int signal) const;

  private:
    std::size_t slots_;
    std::unique_ptr<std::atomic<const TestDescriptor*>[]> running_;
};

// The test running on the calling thread under a crash note, if any.
const TestDescriptor* test_of_this_thread();

}  // namespace runner
