/*
 * Puts routing buffers in place of those of std::cout, std::cerr and std::clog. Each write looks
 * up the calling thread's sink, which a Scope registers, and goes to the real buffer when there is
 * none. One mutex guards the map, not the text appended to a sink.
 */
#include "output_capture.hpp"

namespace runner {

OutputCapture::OutputCapture()
    : out_(*this, std::cout.rdbuf()),
      err_(*this, std::cerr.rdbuf()),
      log_(*this, std::clog.rdbuf()) {
    std::cout.flush();
    std::cout.rdbuf(&out_);
    std::cerr.rdbuf(&err_);
    std::clog.rdbuf(&log_);
}

OutputCapture::~OutputCapture() {
    // The real buffers go back before the routing ones are destroyed, or the streams would keep
    // dangling pointers.
    std::cout.rdbuf(out_.real());
    std::cerr.rdbuf(err_.real());
    std::clog.rdbuf(log_.real());
}

CapturedOutput* OutputCapture::sink_of_this_thread() {
    std::lock_guard lock(mutex_);
    auto found = sinks_.find(std::this_thread::get_id());
    return found == sinks_.end() ? nullptr : found->second;
}

// Only the owning thread adds or removes its entry, so the pointer stays valid after the lock.
OutputCapture::Scope::Scope(OutputCapture& capture, CapturedOutput& sink) : capture_(capture) {
    std::lock_guard lock(capture_.mutex_);
    capture_.sinks_[std::this_thread::get_id()] = &sink;
}

OutputCapture::Scope::~Scope() {
    std::lock_guard lock(capture_.mutex_);
    // Must run on the thread that made the Scope, since the entry is found by thread id.
    capture_.sinks_.erase(std::this_thread::get_id());
}

// No put area is ever set, so single characters arrive here one by one.
OutputCapture::RoutingBuf::int_type OutputCapture::RoutingBuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (CapturedOutput* sink = owner_.sink_of_this_thread()) {
        sink->push_back(traits_type::to_char_type(c));
        return c;
    }
    return real_->sputc(traits_type::to_char_type(c));
}

std::streamsize OutputCapture::RoutingBuf::xsputn(const char* text, std::streamsize count) {
    if (CapturedOutput* sink = owner_.sink_of_this_thread()) {
        sink->append(std::string_view(text, static_cast<std::size_t>(count)));
        return count;
    }
    return real_->sputn(text, count);
}

int OutputCapture::RoutingBuf::sync() {
    if (owner_.sink_of_this_thread() != nullptr) return 0;
    return real_->pubsync();
}

}  // namespace runner
