// A program one of whose tests leaves threads behind that keep writing to the standard streams
// through the whole run and its end, as a test's background worker or logger can: the run still
// ends normally, and what those threads write reaches the console, never a test's captured
// output. .ci/thread-checks runs it under ThreadSanitizer.
#include <chrono>
#include <iostream>
#include <thread>

#include "mirrel/runner/register.hpp"

namespace {

void write_forever(std::ostream& stream, const char* line) {
    for (;;) {
        stream << line << std::flush;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace

RUNNER_TEST(leaves_writers_running) {
    std::thread(write_forever, std::ref(std::cout), "late stdout\n").detach();
    std::thread(write_forever, std::ref(std::cerr), "late stderr\n").detach();
    std::thread(write_forever, std::ref(std::clog), "late clog\n").detach();
    std::cout << "the test's own line\n";
}

RUNNER_TEST(runs_while_they_write) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::cout << "a later test's own line\n";
}
