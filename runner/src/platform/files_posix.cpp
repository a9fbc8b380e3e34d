#include "files.hpp"

namespace runner {

std::FILE* open_for_writing(const std::filesystem::path& path) {
    return std::fopen(path.c_str(), "w");
}

}  // namespace runner
