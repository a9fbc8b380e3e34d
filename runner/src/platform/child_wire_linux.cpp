/*
 * Turns a child's arguments and variables into one length-prefixed message and carries it,
 * together with open file descriptors, over a Unix socket. On the sending side encode_request
 * builds the body, framed puts its size in front, and send_message pushes the frame out through
 * send_some. On the receiving side receive_message reassembles the frame and collects the
 * descriptors, and decode_request unpacks the body it returns. Numbers travel in the machine's own
 * byte order, which suffices because descriptors can only be passed within one machine.
 */
#include "platform/child_wire_linux.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Each list is its count followed by its texts, each text its size followed by its bytes. With the
// single argument "ab" and no variables that gives 4 + 4 + 2 + 4 = 14 bytes, and framed makes it
// 18.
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
    // Both readers consume from the front of bytes, so the order of the calls below must match
    // encode_request.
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
    // Every text takes at least the four bytes of its size, so a count above the bytes left cannot
    // be true. Refusing it here keeps a bad count from driving a huge resize.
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
    // Bytes left over mean that the two sides disagree on the layout, so the whole request is
    // refused.
    if (!bytes.empty()) return std::nullopt;
    return request;
}

std::string framed(std::string_view request) {
    std::string frame;
    frame.reserve(sizeof(std::uint32_t) + request.size());
    put_text(frame, request);
    return frame;
}

// Makes one attempt that never blocks and may send only part of bytes; on failure it returns -1
// with errno set. At most request_descriptors descriptors fit in the control buffer.
long send_some(int socket, std::string_view bytes, std::span<const int> descriptors) {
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
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 &&
           errno == EINTR) {
    }
    return static_cast<long>(sent);
}

bool send_message(int socket, std::string_view bytes, std::span<const int> descriptors) {
    while (!bytes.empty()) {
        const long sent = send_some(socket, bytes, descriptors);
        // The socket is full: wait until it takes more, then try again with the descriptors still
        // attached, since nothing was sent.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{socket, POLLOUT, 0};
            if (::poll(&writable, 1, -1) < 0 && errno != EINTR) return false;
            continue;
        }
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        // The descriptors went with the first bytes sent; attaching them again would give the
        // receiver duplicates.
        descriptors = {};
    }
    return true;
}

void FrameDescriptors::close_all() {
    for (std::size_t i = 0; i < count; ++i) ::close(fds[i]);
    count = 0;
}

// The view returned points into buffer and holds only until the buffer is next changed. On success
// the caller owns the descriptors collected; on failure they are already closed.
std::optional<std::string_view> receive_message(int socket, std::string& buffer,
                                                FrameDescriptors& descriptors) {
    descriptors.count = 0;
    // A request usually comes whole in one read; a longer one is read on into its full size.
    if (buffer.size() < sizeof(std::uint32_t)) buffer.resize(4096);
    std::size_t got = 0;
    std::size_t wanted = sizeof(std::uint32_t);
    bool sized = false;
    for (;;) {
        iovec io{buffer.data() + got, buffer.size() - got};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * request_descriptors)] = {};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Close-on-exec is set as the descriptors arrive, leaving no moment in which a program
        // started by another thread could inherit them.
        const ssize_t received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
        if (received < 0 && errno == EINTR) continue;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                // Descriptors beyond the array's room are already open in this process, so they
                // are closed rather than leaked.
                if (descriptors.count < request_descriptors) {
                    descriptors.fds[descriptors.count++] = fd;
                } else {
                    ::close(fd);
                    descriptors.excess = true;
                }
            }
        }
        // Zero means the peer closed before the frame was whole, and MSG_CTRUNC that some control
        // data was cut off.
        if (received <= 0 || (message.msg_flags & MSG_CTRUNC) != 0) {
            descriptors.close_all();
            return std::nullopt;
        }
        got += static_cast<std::size_t>(received);
        if (!sized && got >= sizeof(std::uint32_t)) {
            std::uint32_t size = 0;
            std::memcpy(&size, buffer.data(), sizeof size);
            // For a body of 14 bytes wanted becomes 18. Growing the buffer keeps the bytes already
            // read, and the next read goes on at got.
            wanted = sizeof size + size;
            sized = true;
            if (buffer.size() < wanted) buffer.resize(wanted);
        }
        if (sized && got >= wanted) break;
    }
    // The runner sends one request and waits for its answer: nothing follows it yet.
    return std::string_view(buffer).substr(sizeof(std::uint32_t), wanted - sizeof(std::uint32_t));
}

}  // namespace runner::child_wire
