#include "files.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

namespace runner {

// Paths are UTF-16 here; binary mode keeps "\n" line ends, as on other systems.
std::FILE* open_for_writing(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"wb");
}

std::error_code create_new_file(const std::filesystem::path& path) {
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) return std::error_code(errno, std::generic_category());
    _close(fd);
    return {};
}

std::FILE* open_for_appending(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"ab");
}

}  // namespace runner
