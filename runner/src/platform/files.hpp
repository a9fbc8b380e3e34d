#pragma once

// Opening and creating the files a run writes (the log file, the JUnit file, the test engines'
// marker and status files), and reading a terminal description. A failure to open keeps the
// system's error; the message that names the file's role is made where it is shown. Every file is
// opened close-on-exec (not inheritable, on Windows): a program that a test starts must never hold
// one of the run's files, or it could write into the run's reports.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/expected.hpp"

namespace runner {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open file, closed when dropped.
using OpenFile = std::unique_ptr<std::FILE, CloseFile>;

// What separates the directories of a list held in one variable (':' or ';').
char path_list_separator();

// Creates or truncates a file for writing bytes as given.
Expected<OpenFile, std::error_code> open_for_writing(const std::filesystem::path& path);

// Creates an empty file where nothing is yet; fails (file_exists) when anything is at the path.
Expected<void, std::error_code> create_new_file(const std::filesystem::path& path);

// Opens a file for appending, creating it when needed.
Expected<OpenFile, std::error_code> open_for_appending(const std::filesystem::path& path);

// The whole content of a regular file of at most `largest` bytes; nothing for a file that is
// missing, unreadable or larger, or that is not a regular file (a directory, FIFO, socket or
// device). Such paths come from the environment, so reading one must never wait on a writer or
// a device: a FIFO or device is refused without being read.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t largest);

// Creates a file that must not exist yet (file_exists when it does), for writing bytes as given.
Expected<OpenFile, std::error_code> create_for_writing(const std::filesystem::path& path);

// Puts the file `from` in the place of `to` in one step, replacing a file already there.
Expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                             const std::filesystem::path& to);

// Removes a file, never a directory; no file there is no error.
Expected<void, std::error_code> remove_file(const std::filesystem::path& path);

}  // namespace runner
