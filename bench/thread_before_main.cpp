// Linked into a benchmark program to make it one whose static initializer starts a thread, as a
// logging or metrics library may: the runner cannot fork such a program's children from a
// template and starts each afresh, so the same tests can be measured both ways.

#include <unistd.h>

#include <thread>

namespace {

const bool parked_thread_started = [] {
    std::thread([] {
        for (;;) ::pause();
    }).detach();
    return true;
}();

}  // namespace
