#pragma once

// When a test brings down the runner's own process (a fatal signal: a bad memory access, an
// abort, a failed assert), the report is lost with it. The crash note at least says which test was
// running and how to find out more: one line on standard error, written from the signal handler.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "mirrel/runner/test.hpp"
#include "platform/crash_hooks.hpp"

namespace runner {

// The advice every note of a test that ended the process ends with, around the name of the
// variable that isolates tests; in pieces a signal handler can write without allocating.
inline constexpr std::string_view crash_note_advice_before_variable = "; re-run with ";
inline constexpr std::string_view crash_note_advice_after_variable =
    "=1 to run each test in a process of its own";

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

// A file that a crash of the process is not to leave behind (a report still being written under
// a temporary name): while this object lives, the crash hooks delete it before the process dies.
class RemovedOnCrash {
  public:
    explicit RemovedOnCrash(const std::filesystem::path& path);
    ~RemovedOnCrash();
    RemovedOnCrash(const RemovedOnCrash&) = delete;
    RemovedOnCrash& operator=(const RemovedOnCrash&) = delete;

  private:
    std::filesystem::path::string_type path_;
    std::size_t slot_;
};

// Deletes every file held by a RemovedOnCrash; safe in a signal handler.
void delete_files_removed_on_crash();

}  // namespace runner
