#pragma once

// What passes between the runner, the template its children are forked from and the children: the
// report channel a child finds in its variable, and the template's requests and answers.

#include <sys/types.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner::child_wire {

// The descriptors the report channel and the program's image have in every child, and the
// journal in the template.
constexpr int report_fd_in_child = 3;
constexpr int image_fd_in_child = 4;
constexpr int journal_fd_in_template = 5;

// What a child finds in its report channel variable: "REPORT_FD,RUNNER_PID,IMAGE_FD"; the
// template's also names its journal: "…,JOURNAL_FD".
struct ChannelWords {
    int report_fd = -1;
    pid_t runner = 0;
    int image_fd = -1;    // -1 when the child was not started from an image descriptor
    int journal_fd = -1;  // the template's only
};

inline std::string channel_text(pid_t runner, bool with_image) {
    return std::to_string(report_fd_in_child) + "," + std::to_string(runner) + "," +
           std::to_string(with_image ? image_fd_in_child : -1);
}

inline std::optional<ChannelWords> channel_words(std::string_view channel) {
    ChannelWords words;
    const char* at = channel.data();
    const char* end = channel.data() + channel.size();
    // Each number is followed by a comma, or by the end where it may be the last.
    auto number = [&](auto& into, bool may_be_last) {
        const auto parsed = std::from_chars(at, end, into);
        if (parsed.ec != std::errc()) return false;
        at = parsed.ptr;
        if (at == end) return may_be_last;
        if (*at != ',') return false;
        ++at;
        return true;
    };
    if (!number(words.report_fd, false) || !number(words.runner, false) ||
        !number(words.image_fd, true))
        return std::nullopt;
    if (at == end) return words;
    if (!number(words.journal_fd, true) || at != end) return std::nullopt;
    return words;
}

// The template's side of the conversation with its runner. A template's report channel is its
// socket (a stream): "template:SOCKET_FD,RUNNER_PID,IMAGE_FD". It first says whether it can serve;
// then each request (the child's arguments and variables, framed by their size, with the
// descriptors of its standard output, standard error and report channel on its first byte) is
// answered with the child's pid or the error number, negated, in eight bytes. No size is fixed:
// a request is as long as its test's name makes it.
constexpr std::string_view template_channel_prefix = "template:";
constexpr char template_ready = 'R';
constexpr char template_has_threads = 'T';
constexpr char template_without_journal = 'J';

// Whether a template's first word says it will not serve (children are then started afresh,
// without a word to the user), rather than that it died.
inline bool refuses_to_serve(char answer) {
    return answer == template_has_threads || answer == template_without_journal;
}

// A template's report channel: its socket and its journal at their places.
inline std::string template_channel_text(pid_t runner, bool with_image) {
    return std::string(template_channel_prefix) + channel_text(runner, with_image) + "," +
           std::to_string(journal_fd_in_template);
}

// The journal: memory the runner shares with its template, where the template records each child
// the moment it has forked it, before it answers. A child runs nothing until it finds itself
// recorded, and a runner that loses its template while a request is unanswered reads there which
// child it forked, if any: no child runs a test its runner cannot know of, whatever becomes of
// the template, and no child waits for the runner to say so. One word: the request's number
// (counted from 1 by both sides, every request sent) above the child's pid.
using JournalEntry = std::atomic<std::uint64_t>;
static_assert(JournalEntry::is_always_lock_free);

inline std::uint64_t journal_entry(std::uint32_t request, pid_t child) {
    return (std::uint64_t{request} << 32) | static_cast<std::uint32_t>(child);
}
inline std::uint32_t journal_request(std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry >> 32);
}
inline pid_t journal_child(std::uint64_t entry) {
    return static_cast<pid_t>(static_cast<std::uint32_t>(entry));
}

// The descriptors a request carries: the child's standard output, standard error and report
// channel, in that order.
constexpr std::size_t request_descriptors = 3;

struct Request {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> variables;
};

std::string encode_request(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& variables);

// Empty when the bytes are not a whole request.
std::optional<Request> decode_request(std::string_view bytes);

// The request framed as it travels: its size in four bytes, then the request.
std::string framed(std::string_view request);

// Sends what it can of `bytes` without waiting, with the descriptors (none, or
// request_descriptors) on the first byte when `descriptors` is not empty: how many bytes were
// sent, or -1 with errno set (EAGAIN when the socket is full).
long send_some(int socket, std::string_view bytes, std::span<const int> descriptors);

// Sends one whole message, waiting as long as it takes; false when it could not be sent whole.
bool send_message(int socket, std::string_view bytes, std::span<const int> descriptors);

// The descriptors that came with a frame: those a request carries at most; any more are closed.
struct FrameDescriptors {
    int fds[request_descriptors] = {-1, -1, -1};
    std::size_t count = 0;
    bool excess = false;
    bool as_a_request_carries() const { return count == request_descriptors && !excess; }
    void close_all();
};

// Receives one framed request into `buffer`, which grows as a request needs and is kept from one
// call to the next (a template forks after each request: memory it touches anew is memory it
// copies from its child), with the descriptors that came with it. The request's bytes within
// `buffer`; empty at the end of the stream or on an error, its descriptors closed.
std::optional<std::string_view> receive_message(int socket, std::string& buffer,
                                                FrameDescriptors& descriptors);

}  // namespace runner::child_wire
