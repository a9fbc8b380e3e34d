#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace runner {
namespace {

Expected<OpenFile, std::error_code> opened(std::FILE* file) {
    if (file == nullptr) return unexpected(std::error_code(errno, std::generic_category()));
    return OpenFile(file);
}

}  // namespace

char path_list_separator() {
    return ':';
}

Expected<OpenFile, std::error_code> open_for_writing(const std::filesystem::path& path) {
    // "e": close-on-exec, as every descriptor of the run's is, so that no program a test starts
    // holds one of the run's files and can write into it.
    return opened(std::fopen(path.c_str(), "we"));
}

Expected<void, std::error_code> create_new_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return unexpected(std::error_code(errno, std::generic_category()));
    ::close(fd);
    return {};
}

Expected<OpenFile, std::error_code> open_for_appending(const std::filesystem::path& path) {
    return opened(std::fopen(path.c_str(), "ae"));
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t largest) {
    // Looking first spares a device the side effects of being opened; O_NONBLOCK keeps an open
    // that races with the path's replacement by a FIFO from waiting for a writer, and fstat
    // checks what was actually opened.
    struct stat seen {};
    if (::stat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        static_cast<std::size_t>(opened.st_size) <= largest) {
        bytes.emplace();
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || bytes->size() + static_cast<std::size_t>(n) > largest) {
                bytes.reset();  // unreadable, or grown past the limit while being read
                break;
            }
            if (n == 0) break;
            bytes->append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

Expected<OpenFile, std::error_code> create_for_writing(const std::filesystem::path& path) {
    // The permissions a file made with fopen gets: what the umask leaves of 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return unexpected(std::error_code(errno, std::generic_category()));
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        const int reason = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return unexpected(std::error_code(reason, std::generic_category()));
    }
    return OpenFile(file);
}

Expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        return unexpected(std::error_code(errno, std::generic_category()));
    }
    return {};
}

Expected<void, std::error_code> remove_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return unexpected(std::error_code(errno, std::generic_category()));
    }
    return {};
}

}  // namespace runner
