#include "platform/child_wire_linux.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace runner::child_wire {
namespace {

void put_u32(std::string& into, std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    into.append(bytes, sizeof value);
}

void put_text(std::string& into, std::string_view text) {
    put_u32(into, static_cast<std::uint32_t>(text.size()));
    into.append(text);
}

}  // namespace

std::string encode_request(const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& variables) {
    std::string request;
    put_u32(request, static_cast<std::uint32_t>(args.size()));
    for (const std::string& arg : args) put_text(request, arg);
    put_u32(request, static_cast<std::uint32_t>(variables.size()));
    for (const auto& [name, value] : variables) {
        put_text(request, name);
        put_text(request, value);
    }
    return request;
}

std::optional<Request> decode_request(std::string_view bytes) {
    auto u32 = [&](std::uint32_t& value) {
        if (bytes.size() < sizeof value) return false;
        std::memcpy(&value, bytes.data(), sizeof value);
        bytes.remove_prefix(sizeof value);
        return true;
    };
    auto text = [&](std::string& into) {
        std::uint32_t size = 0;
        if (!u32(size) || bytes.size() < size) return false;
        into.assign(bytes.substr(0, size));
        bytes.remove_prefix(size);
        return true;
    };
    Request request;
    std::uint32_t count = 0;
    if (!u32(count) || count > bytes.size()) return std::nullopt;
    request.args.resize(count);
    for (std::string& arg : request.args) {
        if (!text(arg)) return std::nullopt;
    }
    if (!u32(count) || count > bytes.size()) return std::nullopt;
    request.variables.resize(count);
    for (auto& [name, value] : request.variables) {
        if (!text(name) || !text(value)) return std::nullopt;
    }
    if (!bytes.empty()) return std::nullopt;
    return request;
}

bool send_message(int socket, std::string_view bytes, std::span<const int> descriptors) {
    iovec io{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * request_descriptors)] = {};
    if (!descriptors.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    }
    ssize_t sent = 0;
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace runner::child_wire
