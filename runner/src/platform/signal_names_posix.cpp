/*
 * Turns a signal number into its conventional name by a switch over the platform's own constants,
 * so a signal numbered differently from one system to another, as SIGBUS is, still gets its right
 * name. The views returned refer to string literals and stay valid for the whole run.
 */
#include "platform/signal_names.hpp"

#include <signal.h>

namespace runner {

std::string_view signal_name(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGILL:
            return "SIGILL";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGKILL:
            return "SIGKILL";
        case SIGUSR1:
            return "SIGUSR1";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGUSR2:
            return "SIGUSR2";
        case SIGPIPE:
            return "SIGPIPE";
        case SIGALRM:
            return "SIGALRM";
        case SIGTERM:
            return "SIGTERM";
        case SIGSYS:
            return "SIGSYS";
        case SIGXCPU:
            return "SIGXCPU";
        case SIGXFSZ:
            return "SIGXFSZ";
        // Signals without a case, SIGCHLD and the real-time ones among them, give an empty view.
        default:
            return {};
    }
}

// Processes here end by signals, never by exceptions.
std::string_view exception_name(long long) {
    return {};
}

}  // namespace runner
