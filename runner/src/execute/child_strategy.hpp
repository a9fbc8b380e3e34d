#pragma once

// Tests in child processes: each started afresh from the running program for one test.

#include <memory>
#include <span>
#include <string>

#include "execute/strategy.hpp"
#include "invoke/failure_report.hpp"
#include "mirrel/runner/test.hpp"
#include "platform/child_process.hpp"

namespace runner {

// Each test in a child process started afresh from the running program, under `program_name`,
// for the test at its position in `registry`, which every test given to start() belongs to.
std::unique_ptr<TestStrategy> child_process_strategy(std::string program_name,
                                                     std::span<const TestDescriptor> registry,
                                                     bool capture, FailureReporting& failures);

// Why a child ended before its test did, as the test's failure note says it:
// "killed by signal 6 (SIGABRT)", "killed by signal 11 (SIGSEGV)", "crashed with exception
// 0xC0000005 (access violation)", "exited with status 3 before the test finished".
std::string describe_early_end(const ChildEnd& end);

}  // namespace runner
