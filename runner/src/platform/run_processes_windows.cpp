// On Windows a run's children and everything they start are held by job objects
// (child_process_windows.cpp); there is nothing to adopt.

#include "platform/run_processes.hpp"

namespace runner::run_processes {

AdoptedDescendants::AdoptedDescendants() : outermost_(true) {}
AdoptedDescendants::~AdoptedDescendants() = default;

void end_strays(std::span<const long>, Strays) {}

void adopt_orphans_of_this_test() {}

}  // namespace runner::run_processes
