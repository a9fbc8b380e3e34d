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
// socket: "template:SOCKET_FD,RUNNER_PID,IMAGE_FD". It first says whether it can serve; then
// each request (the child's arguments and variables, with the descriptors of its standard output,
// standard error and report channel) is answered with the child's pid or the error number,
// negated.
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

// Sends one message with these descriptors (none, or request_descriptors); false when it could
// not be sent whole.
bool send_message(int socket, std::string_view bytes, std::span<const int> descriptors);

}  // namespace runner::child_wire
