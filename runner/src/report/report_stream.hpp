#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <system_error>

#include "platform/console.hpp"
#include "report/palette.hpp"

namespace runner {

// A stream over a C stream (standard output or an opened file) that remembers the reason of the
// first failed write or flush. Writing through the C stream keeps report lines in order with
// whatever tests print to the console when capture is off.
class StdioBuf : public std::streambuf {
  public:
    explicit StdioBuf(std::FILE* file) : file_(file) {}
    std::optional<std::error_code> error() const { return error_; }
    void write_colours_through(std::unique_ptr<ConsoleColourWriter> console) {
        console_ = std::move(console);
    }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

  private:
    void record_failure();

    std::FILE* file_;
    std::unique_ptr<ConsoleColourWriter> console_;
    std::optional<std::error_code> error_;
};

class ReportStream : public std::ostream {
  public:
    explicit ReportStream(std::FILE* file) : std::ostream(nullptr), file_(file), buf_(file) {
        rdbuf(&buf_);
    }
    ReportStream(const ReportStream&) = delete;
    ReportStream& operator=(const ReportStream&) = delete;

    // The first write or flush error, once the stream has failed.
    std::optional<std::error_code> error() const;

    // Colours painted with `palette` reach a console that takes them as text attributes.
    void render_colours_of(const Palette& palette) {
        if (palette.console_attributes()) buf_.write_colours_through(console_colour_writer(file_));
    }

  private:
    std::FILE* file_;
    StdioBuf buf_;
};

}  // namespace runner
