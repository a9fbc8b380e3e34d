#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace runner {
namespace {

Unexpected<std::error_code> last_error() {
    return unexpected(std::error_code(errno, std::generic_category()));
}

std::optional<NotAFile> not_a_file(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return NotAFile::directory;
    if (S_ISFIFO(mode)) return NotAFile::fifo;
    if (S_ISSOCK(mode)) return NotAFile::socket;
    if (S_ISCHR(mode)) return NotAFile::character_device;
    if (S_ISBLK(mode)) return NotAFile::block_device;
    return NotAFile::other;
}

// The regular file at the path (a link followed), created when missing, for writing through
// `mode`; emptied first when asked. Looking first spares a FIFO or a device being opened at all (a
// FIFO waits for a reader, a device may act on being opened); what was opened is looked at again
// before anything is written or emptied, should the path have changed in between, and O_NONBLOCK
// keeps such an open from waiting (it means nothing for a regular file). Close-on-exec, as every
// descriptor of the run's.
Expected<OpenFile, std::error_code> open_regular_file(const std::filesystem::path& path, int flags,
                                                      bool empty, const char* mode) {
    struct stat seen {};
    if (::stat(path.c_str(), &seen) == 0) {
        if (const auto kind = not_a_file(seen.st_mode)) return unexpected(make_error_code(*kind));
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags, 0666);
    if (fd < 0) return last_error();
    std::error_code problem;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        problem = std::error_code(errno, std::generic_category());
    } else if (const auto kind = not_a_file(opened.st_mode)) {
        problem = make_error_code(*kind);
    } else if (empty && ::ftruncate(fd, 0) != 0) {
        problem = std::error_code(errno, std::generic_category());
    }
    std::FILE* file = problem ? nullptr : ::fdopen(fd, mode);
    if (file == nullptr) {
        if (!problem) problem = std::error_code(errno, std::generic_category());
        ::close(fd);
        return unexpected(problem);
    }
    return OpenFile(file);
}

}  // namespace

char path_list_separator() {
    return ':';
}

Expected<OpenFile, std::error_code> open_for_writing(const std::filesystem::path& path) {
    return open_regular_file(path, 0, true, "w");
}

Expected<void, std::error_code> create_new_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return last_error();
    ::close(fd);
    return {};
}

Expected<OpenFile, std::error_code> open_for_appending(const std::filesystem::path& path) {
    return open_regular_file(path, O_APPEND, false, "a");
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
    // lstat: a link is removed itself, whatever it names.
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0) {
        if (errno == ENOENT) return {};
        return last_error();
    }
    if (!S_ISLNK(seen.st_mode)) {
        if (const auto kind = not_a_file(seen.st_mode)) return unexpected(make_error_code(*kind));
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
    return {};
}

}  // namespace runner
