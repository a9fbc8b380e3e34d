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
#include <type_traits>

#include "base/expected.hpp"

namespace runner {

// What stands at a path where the run would write, when the run may not write over it. The run
// empties, appends to or replaces only a regular file (and where it replaces a name, a symbolic
// link itself), for anything else there is someone else's: a device such as /dev/null (which the
// run would otherwise delete, as root), a FIFO that someone reads, a directory. A refusal travels
// as the system's own reasons do, an error code, and reads as one: "a FIFO is at that path, not a
// regular file".
enum class NotAFile { directory = 1, fifo, socket, character_device, block_device, other };

class NotAFileCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "not a file"; }
    std::string message(int kind) const override {
        const char* what = "something other than a file";
        switch (static_cast<NotAFile>(kind)) {
            case NotAFile::directory:
                what = "a directory";
                break;
            case NotAFile::fifo:
                what = "a FIFO";
                break;
            case NotAFile::socket:
                what = "a socket";
                break;
            case NotAFile::character_device:
                what = "a character device";
                break;
            case NotAFile::block_device:
                what = "a block device";
                break;
            case NotAFile::other:
                break;
        }
        return std::string(what) + " is at that path, not a regular file";
    }
};

inline const std::error_category& not_a_file_category() {
    static const NotAFileCategory category;
    return category;
}

inline std::error_code make_error_code(NotAFile kind) {
    return {static_cast<int>(kind), not_a_file_category()};
}

}  // namespace runner

template <>
struct std::is_error_code_enum<runner::NotAFile> : std::true_type {};

namespace runner {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open file, closed when dropped.
using OpenFile = std::unique_ptr<std::FILE, CloseFile>;

// What separates the directories of a list held in one variable (':' or ';').
char path_list_separator();

// Opens a regular file for writing bytes as given, emptied first, or creates it. A symbolic link
// is followed to the file it names. Anything else at the path (or named by the link) is refused
// (NotAFile) before it is emptied, and when seen in time, before it is opened at all.
Expected<OpenFile, std::error_code> open_for_writing(const std::filesystem::path& path);

// Creates an empty file where nothing is yet; fails (file_exists) when anything is at the path.
Expected<void, std::error_code> create_new_file(const std::filesystem::path& path);

// Opens a regular file for appending, creating it when needed; anything else is refused, as
// open_for_writing refuses it.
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

// Removes a regular file or a symbolic link (the link, never what it names); no file there is no
// error. Anything else at the path is refused (NotAFile) and stays.
Expected<void, std::error_code> remove_file(const std::filesystem::path& path);

}  // namespace runner
