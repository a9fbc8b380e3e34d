#pragma once

// What passes between the runner, the template its children are forked from and the children: the
// report channel a child finds in its variable, and the template's requests and answers.

#include <sys/types.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner::child_wire {

// The descriptors the report channel and the program's image have in every child.
constexpr int report_fd_in_child = 3;
constexpr int image_fd_in_child = 4;

// What a child finds in its report channel variable: "REPORT_FD,RUNNER_PID,IMAGE_FD".
struct ChannelWords {
    int report_fd = -1;
    pid_t runner = 0;
    int image_fd = -1;  // -1 when the child was not started from an image descriptor
};

inline std::string channel_text(pid_t runner, bool with_image) {
    return std::to_string(report_fd_in_child) + "," + std::to_string(runner) + "," +
           std::to_string(with_image ? image_fd_in_child : -1);
}

inline std::optional<ChannelWords> channel_words(std::string_view channel) {
    ChannelWords words;
    const char* at = channel.data();
    const char* end = channel.data() + channel.size();
    // Each number is followed by a comma, the last by the end.
    auto number = [&](auto& into, bool last) {
        const auto parsed = std::from_chars(at, end, into);
        if (parsed.ec != std::errc()) return false;
        at = parsed.ptr;
        if (last) return at == end;
        if (at == end || *at != ',') return false;
        ++at;
        return true;
    };
    if (!number(words.report_fd, false) || !number(words.runner, false) ||
        !number(words.image_fd, true))
        return std::nullopt;
    return words;
}

// The template's side of the conversation with its runner. A template's report channel is its
// socket (a stream): "template:SOCKET_FD,RUNNER_PID,IMAGE_FD". It first says whether it can serve;
// then each request (the child's arguments and variables, framed by their size, with the
// descriptors of its standard output, standard error and report channel on its first byte) is
// answered in eight bytes: by the child forked for it with its pid, or by the template with the
// error number, negated. No size is fixed:
// a request is as long as its test's name makes it.
constexpr std::string_view template_channel_prefix = "template:";
constexpr char template_ready = 'R';
constexpr char template_has_threads = 'T';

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

// Receives one framed request and the descriptors that came with it, waiting as long as it
// takes. Empty at the end of the stream or on an error.
struct ReceivedFrame {
    std::string bytes;
    std::vector<int> descriptors;
};
std::optional<ReceivedFrame> receive_frame(int socket);

}  // namespace runner::child_wire
