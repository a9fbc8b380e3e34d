#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace runner {

// Creates or truncates a file for writing bytes as given; null with errno set on failure.
std::FILE* open_for_writing(const std::filesystem::path& path);

// Creates an empty file where nothing is yet; fails (file_exists) when anything is at the path.
std::error_code create_new_file(const std::filesystem::path& path);

// Opens a file for appending, creating it when needed; null with errno set on failure.
std::FILE* open_for_appending(const std::filesystem::path& path);

}  // namespace runner
