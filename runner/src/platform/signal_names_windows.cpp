/*
 * Maps the C runtime's signals and Windows exception codes to fixed text through two switches. The
 * views returned refer to string literals, so they can be kept without copying, and a value
 * without a case gives an empty view.
 */
#include "platform/signal_names.hpp"

#include <csignal>

#include <windows.h>

namespace runner {

// The signals of the C runtime; Windows knows no others.
std::string_view signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGTERM:
            return "SIGTERM";
        case SIGABRT:
            return "SIGABRT";
        default:
            return {};
    }
}

std::string_view exception_name(long long code) {
    // The cast keeps the low 32 bits, so a code that was sign-extended from a signed int still
    // matches: -1073741819 becomes 0xC0000005, "access violation". Uncast, the negative value
    // would match no case.
    switch (static_cast<DWORD>(code)) {
        case 0x80000003:
            return "breakpoint";
        case 0xC0000005:
            return "access violation";
        case 0xC0000006:
            return "in-page error";
        case 0xC000001D:
            return "illegal instruction";
        case 0xC000008C:
            return "array bounds exceeded";
        case 0xC000008E:
            return "floating-point division by zero";
        case 0xC0000090:
            return "invalid floating-point operation";
        case 0xC0000094:
            return "integer division by zero";
        case 0xC0000095:
            return "integer overflow";
        case 0xC0000096:
            return "privileged instruction";
        case 0xC00000FD:
            return "stack overflow";
        case 0xC0000374:
            return "heap corruption";
        case 0xC0000409:
            return "fail fast";
        case 0xC0000420:
            return "assertion failure";
        // The Microsoft C++ runtime raises this one code whatever type is thrown, so the name
        // cannot tell which.
        case 0xE06D7363:
            return "C++ exception";
        default:
            return {};
    }
}

}  // namespace runner
