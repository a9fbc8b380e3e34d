#pragma once

#include "capture/test_output.hpp"

namespace runner {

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
        Scope(StreamRouting& capture, TestOutput& sink);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // What the calling thread has written under its scope, if it is capturing: the thread's own
    // to read (as an exit hook running on it does), never another's.
    static const TestOutput* output_of_this_thread();

  private:
    class Buffers;
};

}  // namespace runner
