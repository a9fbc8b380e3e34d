// Tests that keep count of the tests in progress beside them: each one leaves a marker file in
// the directory named by EXCLUSIVE_FIXTURE_DIR while it runs, which threads and child processes
// see alike. The test marked exclusive fails if it ever sees another marker; the others fail if
// they never see a companion, so a run that serialises everything fails too.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <mirrel/runner/register.hpp>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path marker_directory() {
    const char* dir = std::getenv("EXCLUSIVE_FIXTURE_DIR");
    if (dir == nullptr) runner::fail("EXCLUSIVE_FIXTURE_DIR is not set");
    return dir;
}

std::size_t tests_in_progress() {
    std::size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(marker_directory(), error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

// Leaves the test's marker for as long as it lives.
class InProgress {
  public:
    explicit InProgress(const std::string& name) : path_(marker_directory() / name) {
        std::ofstream(path_).put('x');
    }
    ~InProgress() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;

  private:
    fs::path path_;
};

// Waits (a while at most) for another test to be in progress at the same time, then stays a
// little longer, so that a test started beside it would be seen.
void run_in_company(const std::string& name) {
    const InProgress marker(name);
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (tests_in_progress() < 2) {
        if (std::chrono::steady_clock::now() > give_up) runner::fail("no other test ran beside");
        std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(100ms);
}

}  // namespace

RUNNER_TEST(a_crowd_1) {
    run_in_company("a_crowd_1");
}
RUNNER_TEST(a_crowd_2) {
    run_in_company("a_crowd_2");
}

RUNNER_TEST(b_alone, .exclusive = true) {
    const InProgress marker("b_alone");
    for (int look = 0; look < 40; ++look) {
        runner::check_eq(tests_in_progress(), 1u);
        std::this_thread::sleep_for(5ms);
    }
}

RUNNER_TEST(c_crowd_1) {
    run_in_company("c_crowd_1");
}
RUNNER_TEST(c_crowd_2) {
    run_in_company("c_crowd_2");
}
