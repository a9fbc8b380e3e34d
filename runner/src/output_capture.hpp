#pragma once

#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>
#include <unordered_map>

#include "captured_output.hpp"

namespace runner {

// Routes std::cout, std::cerr and std::clog: a thread that is capturing writes into its own
// buffer, every other thread reaches the real stream. Installed for the lifetime of the object.
// C stdio (printf, fputs to stdout) bypasses it and is not captured.
class OutputCapture {
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // While alive, the calling thread's writes to the three streams append to `sink`.
    class Scope {
      public:
        Scope(OutputCapture& capture, CapturedOutput& sink);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        OutputCapture& capture_;
    };

  private:
    class RoutingBuf : public std::streambuf {
      public:
        RoutingBuf(OutputCapture& owner, std::streambuf* real) : owner_(owner), real_(real) {}
        std::streambuf* real() const { return real_; }

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

      private:
        OutputCapture& owner_;
        std::streambuf* real_;
    };

    CapturedOutput* sink_of_this_thread();

    std::mutex mutex_;
    std::unordered_map<std::thread::id, CapturedOutput*> sinks_;
    RoutingBuf out_;
    RoutingBuf err_;
    RoutingBuf log_;
};

}  // namespace runner
