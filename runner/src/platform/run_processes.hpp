#pragma once

// Every process a run starts, however it detaches (a new session, another process group, a parent
// that exits before it): none may outlive its test or the run. Where the system allows, the run's
// process adopts the processes its children leave behind, so that they stay within reach of the
// run; each child of an isolated run does the same for what its test starts. Elsewhere (Windows)
// job objects hold a run's children and this seam does nothing.

#include <span>

namespace runner::run_processes {

// While it exists, this process adopts the orphaned processes of its descendants, and a process
// that it did not have already when the object was made counts as the run's. When it goes, it
// ends what is left of the run's processes and puts the adoption back as it was; a run inside a
// run keeps the outer one's.
class AdoptedDescendants {
  public:
    AdoptedDescendants();
    ~AdoptedDescendants();
    AdoptedDescendants(const AdoptedDescendants&) = delete;
    AdoptedDescendants& operator=(const AdoptedDescendants&) = delete;

  private:
    bool outermost_ = false;
};

// Which children of this process end_strays looks at: all of them, or only those it adopted (the
// orphans of ended children, which the system gives to the first thread: cheaper to find).
enum class Strays { all, adopted_only };

// Ends (SIGKILL) and reaps each child of this process that is the run's and not in `keep`, then
// those that its end left to this process, until none is left. Safe in a signal handler: it
// allocates nothing and takes no lock. Does nothing while no AdoptedDescendants exists.
void end_strays(std::span<const long> keep, Strays where = Strays::all);

// In a test's own process: adopts what its test leaves behind, so that ending this process's
// stray children and then this process ends everything its test started.
void adopt_orphans_of_this_test();

}  // namespace runner::run_processes
