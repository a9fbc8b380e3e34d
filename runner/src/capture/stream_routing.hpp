#pragma once

#include <mutex>
#include <string_view>

#include "base/test_output.hpp"

namespace runner {

// One test's output while it is being written. The runner takes what is there when the test ends,
// or when it gives up on a test that runs too long: that test's thread may go on writing, so
// writing and taking are locked, and whatever comes after the taking is dropped.
class CaptureSink {
  public:
    void append(std::string_view text) {
        const std::lock_guard lock(mutex_);
        if (!taken_) output_.append(text);
    }

    // A copy of what was written so far, for a reader that leaves the sink as it is.
    TestOutput copy() {
        const std::lock_guard lock(mutex_);
        return output_;
    }

    // Everything written so far; the sink takes nothing more.
    TestOutput take() {
        const std::lock_guard lock(mutex_);
        taken_ = true;
        return std::move(output_);
    }

  private:
    std::mutex mutex_;
    TestOutput output_;   // guarded by mutex_
    bool taken_ = false;  // guarded by mutex_
};

// Routes std::cout, std::cerr and std::clog: a thread that is capturing writes into its own
// buffer, every other thread reaches the real stream. C stdio (printf, fputs to stdout) bypasses
// it and is not captured.
//
// A test may leave threads behind that go on writing to the streams after it, after the run and
// until the process ends. So the routing is installed once, by the first capture of the process,
// and stays: the streams' buffers are never swapped back under such a writer, and the routing
// buffers live as long as the process. A capture only turns routing on while it lives; without
// one every write goes straight to the real stream.
class StreamRouting {
  public:
    StreamRouting();
    ~StreamRouting();
    StreamRouting(const StreamRouting&) = delete;
    StreamRouting& operator=(const StreamRouting&) = delete;

    // While alive, the calling thread's writes to the three streams append to `sink`.
    class Scope {
      public:
        Scope(StreamRouting& capture, CaptureSink& sink);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // What the calling thread has written under its scope, if it is capturing: the thread's own
    // to read (as an exit hook running on it does), never another's.
    static CaptureSink* capturing_sink();

  private:
    class Buffers;
};

}  // namespace runner
