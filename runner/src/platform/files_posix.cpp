#include "files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace runner {

std::FILE* open_for_writing(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "w");
}

std::error_code create_new_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::error_code(errno, std::generic_category());
    ::close(fd);
    return {};
}

std::FILE* open_for_appending(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "a");
}

}  // namespace runner
