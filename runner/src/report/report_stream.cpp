/*
 * Passes the characters of a C++ stream on to a C FILE, or through a console colour writer once
 * one is set. StdioBuf sets up no buffer area, so single characters arrive in overflow and runs of
 * text in xsputn.
 */
#include "report/report_stream.hpp"

#include <cerrno>

namespace runner {

void StdioBuf::record_failure() {
    // Later failures keep the first reason. Callers clear errno beforehand, so zero here means the
    // library gave no reason and EIO stands in.
    if (!error_) error_ = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

StdioBuf::int_type StdioBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (console_) {
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    errno = 0;
    if (std::fputc(traits_type::to_char_type(c), file_) == EOF) {
        record_failure();
        return traits_type::eof();
    }
    return c;
}

std::streamsize StdioBuf::xsputn(const char* text, std::streamsize count) {
    errno = 0;
    const std::size_t written = console_
                                    ? console_->write(file_, text, static_cast<std::size_t>(count))
                                    : std::fwrite(text, 1, static_cast<std::size_t>(count), file_);
    if (written < static_cast<std::size_t>(count)) record_failure();
    return static_cast<std::streamsize>(written);
}

int StdioBuf::sync() {
    errno = 0;
    if (std::fflush(file_) != 0) {
        record_failure();
        return -1;
    }
    return 0;
}

std::optional<std::error_code> ReportStream::error() const {
    if (good()) return std::nullopt;
    // A stream can fail without a recorded reason, hence the EIO fallback below.
    if (auto reason = buf_.error()) return reason;
    return std::error_code(EIO, std::generic_category());
}

}  // namespace runner
