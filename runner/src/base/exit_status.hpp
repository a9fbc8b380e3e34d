#pragma once

// The exit statuses of a test program, and of the processes it starts for single tests. Named here
// once: every other place says which one it means.

namespace runner {

// Nothing selected failed; the help page or a listing was written; a child's report was written.
inline constexpr int exit_success = 0;
// A test failed, the command line or the environment was refused, a report could not be written;
// in a child process, its test could not be run or reported.
inline constexpr int exit_failure = 101;

}  // namespace runner
