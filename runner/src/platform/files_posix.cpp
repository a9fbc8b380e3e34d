#include "files.hpp"

namespace runner {

std::FILE* open_for_writing(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "w");
}

std::FILE* open_for_appending(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "a");
}

}  // namespace runner
