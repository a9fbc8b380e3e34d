#include "capture/stream_routing.hpp"

#include <atomic>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string_view>

namespace runner {
namespace {

// Where the calling thread's writes go while one of its tests is capturing; each thread reads
// and sets only its own.
thread_local CaptureSink* sink_of_this_thread = nullptr;

}  // namespace

// The routing buffers of the three streams. Made once and never destroyed: a thread a test left
// behind may hold one of them (through the stream) at any time until the process ends.
class StreamRouting::Buffers {
  public:
    static Buffers& of_process() {
        static Buffers* const buffers = new Buffers();
        return *buffers;
    }

    // Puts the routing buffers under the three streams, unless they are there already. A stream
    // whose buffer was replaced meanwhile (a program that redirects std::cout itself) is routed
    // again, to its new buffer.
    void install() {
        const std::lock_guard lock(install_mutex_);
        out_.route(std::cout);
        err_.route(std::cerr);
        log_.route(std::clog);
    }

  private:
    class Buf : public std::streambuf {
      public:
        void route(std::ostream& stream) {
            // A stream without a buffer writes nothing; it is left so.
            if (stream.rdbuf() == this || stream.rdbuf() == nullptr) return;
            stream.flush();
            real_.store(stream.rdbuf(), std::memory_order_release);
            stream.rdbuf(this);
        }

      protected:
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            if (CaptureSink* sink = sink_of_this_thread) {
                const char byte = traits_type::to_char_type(c);
                sink->append(std::string_view(&byte, 1));
                return c;
            }
            return real()->sputc(traits_type::to_char_type(c));
        }

        std::streamsize xsputn(const char* text, std::streamsize count) override {
            if (CaptureSink* sink = sink_of_this_thread) {
                sink->append(std::string_view(text, static_cast<std::size_t>(count)));
                return count;
            }
            return real()->sputn(text, count);
        }

        int sync() override {
            if (sink_of_this_thread != nullptr) return 0;
            return real()->pubsync();
        }

      private:
        std::streambuf* real() const { return real_.load(std::memory_order_acquire); }

        std::atomic<std::streambuf*> real_{nullptr};
    };

    Buffers() = default;

    std::mutex install_mutex_;
    Buf out_;
    Buf err_;
    Buf log_;
};

StreamRouting::StreamRouting() {
    Buffers::of_process().install();
}

// Routing stays installed: with no test capturing, every write reaches the real stream.
StreamRouting::~StreamRouting() = default;

StreamRouting::Scope::Scope(StreamRouting& /*capture*/, CaptureSink& sink) {
    sink_of_this_thread = &sink;
}

StreamRouting::Scope::~Scope() {
    sink_of_this_thread = nullptr;
}

CaptureSink* StreamRouting::capturing_sink() {
    return sink_of_this_thread;
}

}  // namespace runner
