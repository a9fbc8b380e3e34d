#pragma once

// Runs a program as a child process with a fixed environment and collects what it wrote, for
// end-to-end tests of the test programs: child_process::Spawn, child_process::run,
// child_process::temp_path and child_process::read_file, the same on every platform.

#include <string>
#include <vector>

#ifdef _WIN32
#include "child_process_windows.hpp"
#else
#include "child_process_posix.hpp"
#endif

namespace child_process {

// Runs the program with these arguments in a plain environment: no terminal, then `env`.
inline Result run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}) {
    Spawn spawn;
    spawn.args = {program};
    spawn.args.insert(spawn.args.end(), args.begin(), args.end());
    spawn.env = {"TERM=dumb"};
    spawn.env.insert(spawn.env.end(), env.begin(), env.end());
    return run(spawn);
}

}  // namespace child_process
