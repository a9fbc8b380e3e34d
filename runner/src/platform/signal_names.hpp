#pragma once

// The conventional names of the ways a process dies, for the notes that say how a test ended.

#include <string_view>

namespace runner {

// A signal's conventional name, such as "SIGSEGV"; empty when unknown.
std::string_view signal_name(int signal);

// An exception's conventional name, such as "access violation" for 0xC0000005; empty when
// unknown or where processes do not end by exceptions.
std::string_view exception_name(long long code);

}  // namespace runner
