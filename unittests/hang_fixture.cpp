// A program whose tests hang as real tests do, run by the end-to-end tests with a time limit: one
// sleeps, one waits in `read` on a pipe whose writer is a program it started, one is expected to
// fail but hangs, one prints and then dies (only in child processes: in the runner's own process
// it would end the run), and the others pass. Each hanging test writes a line first. On Windows
// one waits for a program it started (this one, run with --hang-fixture-sleeper), which sleeps.
//
// With HANG_FIXTURE_DIR set, each test creates the file NAME.reached there once it has reached what
// a time-limit test judges it by: a test that writes before it hangs or crashes, once it has
// written (the crash just before it crashes); a test that passes, once it has done its work. A
// time-limit test can so tell a test that got there before its limit from one a busy machine had
// not yet started (in child processes a child's start-up counts toward the limit, so even a
// passing test may time out there); and the pipe's reader
// leaves "PROCESS GRANDCHILD" (its own process id and that of the program holding the pipe) in the
// file `pids` there. That program ends when the
// process that started it is gone (its lifeline pipe closes), so that a runner which cannot end a
// thread still leaves nothing behind once it has ended.
//
// With HANG_FIXTURE_SLOW_START set to a number of milliseconds, the program sleeps that long in a
// static initializer, before main, as a slow loader or a sanitizer's set-up on a busy machine
// would take that time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "mirrel/runner/register.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

[[noreturn]] void sleep_forever() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

#ifdef _WIN32
constexpr const wchar_t* sleeper_word = L"--hang-fixture-sleeper";
#endif

// An address the compiler cannot prove invalid, so the store really happens.
volatile std::uintptr_t unmapped_address = 16;

// Says that the calling test has reached what it is judged by.
void mark_reached(const char* test) {
    if (const char* dir = std::getenv("HANG_FIXTURE_DIR")) {
        std::fclose(std::fopen((std::string(dir) + "/" + test + ".reached").c_str(), "w"));
    }
}

[[maybe_unused]] const bool started_slowly = [] {
    const char* milliseconds = std::getenv("HANG_FIXTURE_SLOW_START");
    if (!milliseconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(milliseconds)));
    return true;
}();

}  // namespace

RUNNER_TEST(passes) {
    mark_reached("passes");
}

RUNNER_TEST(passes_after_a_while) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mark_reached("passes_after_a_while");
}

RUNNER_TEST(sleeps_forever) {
    std::cout << "going to sleep\n" << std::flush;
    mark_reached("sleeps_forever");
    sleep_forever();
}

RUNNER_TEST(hangs_when_expected_to_fail, .should_fail = true) {
    std::cout << "a hang is no failed check\n" << std::flush;
    mark_reached("hangs_when_expected_to_fail");
    sleep_forever();
}

RUNNER_TEST(printf_then_segfaults) {
    // No line break, no flush: the bytes must reach the report all the same.
    std::printf("printed before the crash");
    std::fprintf(stderr, "\nthen to stderr\n");
    std::printf("and the last line");
    mark_reached("printf_then_segfaults");
    *reinterpret_cast<volatile int*>(unmapped_address) = 1;
}

#ifndef _WIN32
RUNNER_TEST(reads_a_pipe_a_grandchild_holds) {
    int data[2], lifeline[2];
    RUNNER_CHECK(pipe(data) == 0 && pipe(lifeline) == 0);
    const pid_t holder = fork();
    RUNNER_CHECK(holder >= 0);
    if (holder == 0) {
        // Holds the data pipe's writing end until the lifeline's writer, the test's process,
        // is gone.
        close(data[0]);
        close(lifeline[1]);
        char byte;
        while (read(lifeline[0], &byte, 1) != 0) {
        }
        _exit(0);
    }
    close(data[1]);
    close(lifeline[0]);
    if (const char* dir = std::getenv("HANG_FIXTURE_DIR")) {
        const std::string path = std::string(dir) + "/pids";
        std::ofstream(path + ".part") << getpid() << " " << holder << "\n";
        std::rename((path + ".part").c_str(), path.c_str());
    }
    std::cout << "reading what will never come\n" << std::flush;
    mark_reached("reads_a_pipe_a_grandchild_holds");
    char byte;
    RUNNER_CHECK(read(data[0], &byte, 1) == 1);
}
#endif

#ifdef _WIN32
// The program it starts (this one, asked to sleep) lives in the test's job, so ending the job at
// the limit ends it too.
RUNNER_TEST(a_program_it_started_holds_it) {
    wchar_t path[MAX_PATH];
    RUNNER_CHECK(GetModuleFileNameW(nullptr, path, MAX_PATH) > 0);
    std::wstring command = L"\"" + std::wstring(path) + L"\" " + sleeper_word;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    RUNNER_CHECK(CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &started));
    CloseHandle(started.hThread);
    std::cout << "waiting for a program that never ends\n" << std::flush;
    WaitForSingleObject(started.hProcess, INFINITE);
}
#endif

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--hang-fixture-sleeper") sleep_forever();
    runner::test_main(argc, argv);
}
