#include "console.hpp"

#include <csignal>

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace runner {
namespace {

constexpr int terminfo_green = 2;
constexpr int terminfo_red = 1;
constexpr int terminfo_yellow = 3;

// term.h defines every capability name as a macro, so local names here avoid them.
// tigetstr answers (char*)-1 for a name that is not a string capability and null for an absent one.
const char* string_capability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
    return value;
}

std::string foreground(const char* setaf_sequence, int colour) {
    const char* sequence = tiparm(setaf_sequence, colour);
    return sequence != nullptr ? std::string(sequence) : std::string();
}

// Loads a terminal description for the duration of one lookup and puts the library's current
// terminal back afterwards, so nothing of it outlives the call.
class TerminalDescription {
  public:
    explicit TerminalDescription(const std::string& term) {
        previous_ = set_curterm(nullptr);
        int status = 0;
        loaded_ = setupterm(term.c_str(), -1, &status) == OK && status == 1;
    }
    ~TerminalDescription() {
        TERMINAL* ours = set_curterm(previous_);
        if (ours != nullptr && ours != previous_) del_curterm(ours);
    }
    TerminalDescription(const TerminalDescription&) = delete;
    TerminalDescription& operator=(const TerminalDescription&) = delete;

    bool loaded() const { return loaded_; }

  private:
    TERMINAL* previous_ = nullptr;
    bool loaded_ = false;
};

}  // namespace

void prepare_standard_streams() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool stdout_is_terminal(const Environment&) {
    return ::isatty(STDOUT_FILENO) == 1;
}

// Terminals here are described by the terminfo database, read through ncurses.
Palette Palette::for_terminal(const Environment& env) {
    const std::optional<std::string> term = env("TERM");
    if (!term || term->empty()) return {};
    TerminalDescription description(*term);
    if (!description.loaded()) return {};
    const char* setaf_sequence = string_capability("setaf");
    const char* sgr0_sequence = string_capability("sgr0");
    if (setaf_sequence == nullptr || sgr0_sequence == nullptr) return {};
    return Palette::from_sequences(foreground(setaf_sequence, terminfo_green), foreground(setaf_sequence, terminfo_red),
                   foreground(setaf_sequence, terminfo_yellow), sgr0_sequence);
}

// Colour here is always a terminal's own sequences.
std::unique_ptr<ConsoleColourWriter> console_colour_writer(std::FILE*, const Palette&) {
    return nullptr;
}

}  // namespace runner
