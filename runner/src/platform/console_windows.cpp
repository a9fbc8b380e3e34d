/*
 * Tells whether a stream goes to a Windows console, an MSYS or Cygwin pipe, or neither, and
 * colours console text by changing the console's attributes. The public functions turn a C stream
 * into its Win32 handle and test that handle. A writer is made only for a real console: it splits
 * text at each escape, sends the plain parts through the C stream and turns the report's colour
 * sequences into attribute changes. From one write to the next it keeps the starting attributes,
 * the stream last used and any bytes held back.
 */
#include "platform/console.hpp"

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include <io.h>
#include <windows.h>

#include "platform/wide_text.hpp"

namespace runner {
namespace {

// The colours of the report as ECMA-48 sequences and as console text attributes.
struct ColourCode {
    std::string_view sequence;
    WORD attributes;
};
constexpr ColourCode green{ecma48::green, FOREGROUND_GREEN};
constexpr ColourCode red{ecma48::red, FOREGROUND_RED};
constexpr ColourCode yellow{ecma48::yellow, FOREGROUND_RED | FOREGROUND_GREEN};
constexpr std::string_view reset_sequence = ecma48::reset;
constexpr WORD foreground_bits =
    FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;

HANDLE handle_of(std::FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// GetConsoleMode succeeds only on console handles, so a file or a pipe fails here; the mode itself
// is not needed.
bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

// MSYS2 and Cygwin terminals (mintty and the like) are pipes named after their pseudo-terminal;
// MSYS marks the environment of programs started from them (which the options stage reads).
bool is_msys_terminal(HANDLE handle, bool msys_console) {
    if (!msys_console) return false;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_PIPE) return false;
    constexpr DWORD name_bytes = MAX_PATH * sizeof(wchar_t);
    // FILE_NAME_INFO ends in a one-character array and the name runs on into the extra bytes. A
    // plain char array need not be aligned for the struct, hence the alignas.
    alignas(FILE_NAME_INFO) std::array<char, sizeof(FILE_NAME_INFO) + name_bytes> storage{};
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(storage.data());
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                      static_cast<DWORD>(storage.size()))) {
        return false;
    }
    // FileNameLength counts bytes and the name need not be terminated: 60 bytes make a view of 30
    // UTF-16 units.
    const std::string name =
        utf8_from_wide(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
    const bool msys =
        name.find("msys-") != std::string::npos || name.find("cygwin-") != std::string::npos;
    // Both parts are required: a pipe named like msys-1234-pty0-to-master passes, one without -pty
    // does not.
    return msys && name.find("-pty") != std::string::npos;
}

class AttributeWriter final : public ConsoleColourWriter {
  public:
    AttributeWriter(HANDLE console, WORD original) : console_(console), original_(original) {}
    // Bytes still held back never became a sequence, so they go out as they are, before the
    // attributes are restored. The stream last written to must still be open here.
    ~AttributeWriter() override {
        if (!pending_.empty()) send(file_, pending_);
        if (coloured_) set(original_);
    }

    std::size_t write(std::FILE* file, const char* text, std::size_t size) override {
        file_ = file;
        std::string_view rest(text, size);
        if (!pending_.empty()) {
            // A sequence cut between two writes: join it with what follows.
            std::string joined = pending_ + std::string(rest);
            // consume reads from joined and may assign pending_ anew, so the two must be separate
            // strings. If one write ends in ESC [ 3 and the next begins with 2m, the joined text
            // holds the whole green sequence.
            pending_.clear();
            return consume(joined) ? size : 0;
        }
        return consume(rest) ? size : 0;
    }

  private:
    bool consume(std::string_view text) {
        while (!text.empty()) {
            const auto escape = text.find('\x1b');
            // Without an escape, find gives npos and substr takes all that is left; an empty part
            // counts as sent.
            if (!send(file_, text.substr(0, escape))) return false;
            if (escape == std::string_view::npos) return true;
            text.remove_prefix(escape);
            const std::size_t matched = match(text);
            if (matched == 0) {
                if (could_continue(text)) {
                    // write reports these bytes as written although they wait here for the next
                    // write or the destructor.
                    pending_ = std::string(text);
                    return true;
                }
                // An unknown sequence passes through as text. Sending the escape alone moves the
                // search past it; otherwise the loop would find the same one again.
                if (!send(file_, text.substr(0, 1))) return false;
                text.remove_prefix(1);
                continue;
            }
            text.remove_prefix(matched);
        }
        return true;
    }

    // Applies the colour sequence at the start of `text`; returns its length, or 0 for none.
    std::size_t match(std::string_view text) {
        for (const ColourCode* code : {&green, &red, &yellow}) {
            if (text.starts_with(code->sequence)) {
                // Only the foreground bits are replaced, so the console's background stays:
                // original 0x17 (white on blue) with green gives 0x10 | 0x02 = 0x12.
                colour(static_cast<WORD>((original_ & ~foreground_bits) | code->attributes));
                return code->sequence.size();
            }
        }
        if (text.starts_with(reset_sequence)) {
            // A reset is dropped from the text even when no colour is active, and then the
            // attributes are left alone.
            if (coloured_) colour(original_);
            coloured_ = false;
            return reset_sequence.size();
        }
        return 0;
    }

    static bool could_continue(std::string_view text) {
        if (text.size() >= reset_sequence.size()) return false;
        for (std::string_view sequence :
             {green.sequence, red.sequence, yellow.sequence, reset_sequence}) {
            if (sequence.starts_with(text)) return true;
        }
        return false;
    }

    void colour(WORD attributes) {
        set(attributes);
        coloured_ = attributes != original_;
    }

    // What was written so far must reach the console before its attributes change.
    void set(WORD attributes) {
        if (file_ != nullptr) std::fflush(file_);
        SetConsoleTextAttribute(console_, attributes);
    }

    bool send(std::FILE* file, std::string_view text) {
        if (text.empty() || file == nullptr) return true;
        return std::fwrite(text.data(), 1, text.size(), file) == text.size();
    }

    HANDLE console_;
    WORD original_;
    std::FILE* file_ = nullptr;
    bool coloured_ = false;
    std::string pending_;
};

}  // namespace

bool stdout_is_terminal(bool msys_console) {
    const HANDLE out = handle_of(stdout);
    return is_console(out) || is_msys_terminal(out, msys_console);
}

// An MSYS terminal that no description covers takes ECMA-48; Windows' own console takes text
// attributes.
ConsoleColours stdout_console_colours(bool msys_console) {
    const HANDLE out = handle_of(stdout);
    if (is_msys_terminal(out, msys_console)) return ConsoleColours::ecma48;
    if (is_console(out)) return ConsoleColours::text_attributes;
    return ConsoleColours::none;
}

// The attributes in force at this call are those a reset returns to, so the writer has to be made
// before anything else colours the console.
std::unique_ptr<ConsoleColourWriter> console_colour_writer(std::FILE* file) {
    const HANDLE console = handle_of(file);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!is_console(console) || !GetConsoleScreenBufferInfo(console, &info)) return nullptr;
    return std::make_unique<AttributeWriter>(console, info.wAttributes);
}

}  // namespace runner
