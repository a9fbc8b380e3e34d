#include "platform/files.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

namespace runner {
namespace {

std::optional<NotAFile> not_a_file(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
        case file_type::directory:
            return NotAFile::directory;
        case file_type::fifo:
            return NotAFile::fifo;
        case file_type::socket:
            return NotAFile::socket;
        case file_type::character:
            return NotAFile::character_device;
        case file_type::block:
            return NotAFile::block_device;
        case file_type::unknown:
            return NotAFile::other;
        default:
            return std::nullopt;
    }
}

// What a handle the system opened is, when it is not a file on a disk: a device name (NUL, CON,
// COM1) opens a device in any directory, and a path may name a pipe.
std::optional<NotAFile> not_a_disk_file(int fd) {
    switch (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) {
        case FILE_TYPE_DISK:
            return std::nullopt;
        case FILE_TYPE_CHAR:
            return NotAFile::character_device;
        case FILE_TYPE_PIPE:
            return NotAFile::fifo;
        default:
            return NotAFile::other;
    }
}

// The regular file at the path, created when missing, for writing through `mode`; emptied first
// when asked, once it is known to be one. Paths are UTF-16 here; binary mode keeps "\n" line
// ends, as on other systems. Not inherited: a program a test starts with handles inherited (as
// system() does) must not hold one of the run's files and write into it.
Expected<OpenFile, std::error_code> open_regular_file(const std::filesystem::path& path, int flags,
                                                      bool empty, const char* mode) {
    std::error_code ignored;
    if (const auto kind = not_a_file(std::filesystem::status(path, ignored).type())) {
        return unexpected(make_error_code(*kind));
    }
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | flags,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return unexpected(std::error_code(errno, std::generic_category()));
    std::error_code problem;
    if (const auto kind = not_a_disk_file(fd)) {
        problem = make_error_code(*kind);
    } else if (empty && _chsize(fd, 0) != 0) {
        problem = std::error_code(errno, std::generic_category());
    }
    std::FILE* file = problem ? nullptr : _fdopen(fd, mode);
    if (file == nullptr) {
        if (!problem) problem = std::error_code(errno, std::generic_category());
        _close(fd);
        return unexpected(problem);
    }
    return OpenFile(file);
}

}  // namespace

char path_list_separator() {
    return ';';
}

Expected<OpenFile, std::error_code> open_for_writing(const std::filesystem::path& path) {
    return open_regular_file(path, 0, true, "wb");
}

Expected<void, std::error_code> create_new_file(const std::filesystem::path& path) {
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return unexpected(std::error_code(errno, std::generic_category()));
    _close(fd);
    return {};
}

Expected<OpenFile, std::error_code> open_for_appending(const std::filesystem::path& path) {
    return open_regular_file(path, _O_APPEND, false, "ab");
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t largest) {
    // A device name (CON, COM1, ...) opens a device in any directory, and a path may name a
    // pipe: only what is a file on a disk is read. Opening either does not wait; reading might.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> bytes;
    LARGE_INTEGER size{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
        static_cast<unsigned long long>(size.QuadPart) <= largest) {
        bytes.emplace();
        char chunk[4096];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(file, chunk, sizeof chunk, &n, nullptr) || bytes->size() + n > largest) {
                bytes.reset();  // unreadable, or grown past the limit while being read
                break;
            }
            if (n == 0) break;
            bytes->append(chunk, n);
        }
    }
    CloseHandle(file);
    return bytes;
}

// The C runtime's fopen knows no exclusive mode everywhere; its lower-level open does.
Expected<OpenFile, std::error_code> create_for_writing(const std::filesystem::path& path) {
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return unexpected(std::error_code(errno, std::generic_category()));
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        const int reason = errno;
        _close(fd);
        _wremove(path.c_str());
        return unexpected(std::error_code(reason, std::generic_category()));
    }
    return OpenFile(file);
}

// The C runtime's rename refuses to replace an existing file; the system's move does it in one
// step.
Expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                             const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return unexpected(
            std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    }
    return {};
}

Expected<void, std::error_code> remove_file(const std::filesystem::path& path) {
    // A link is removed itself, whatever it names.
    std::error_code ignored;
    if (const auto kind = not_a_file(std::filesystem::symlink_status(path, ignored).type())) {
        return unexpected(make_error_code(*kind));
    }
    if (DeleteFileW(path.c_str())) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return unexpected(std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace runner
