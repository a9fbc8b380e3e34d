#include "files.hpp"

namespace runner {

// Paths are UTF-16 here; binary mode keeps "\n" line ends, as on other systems.
std::FILE* open_for_writing(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"wb");
}

std::FILE* open_for_appending(const std::filesystem::path& path) {
    return _wfopen(path.c_str(), L"ab");
}

}  // namespace runner
