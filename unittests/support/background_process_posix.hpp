#pragma once

// Programs of ours run in the background, so that a test can signal them while they run, and the
// processes they leave: their pids read from the files a fixture writes, and whether they still
// run.

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"

namespace background {

// A directory of its own for one run of the process fixture, removed with what is in it.
struct FixtureDir {
    std::string path;
    FixtureDir() {
        char pattern[] = "/tmp/runner_processes_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~FixtureDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline std::string read_file(const std::string& path) {
    return child_process::read_file(path);
}

// Waits (a minute at most) until the file holds a whole line; its text, empty if it never did.
inline std::string wait_for_line(const std::string& path, const std::string& wanted = "") {
    for (int i = 0; i < 6000; ++i) {
        const std::string text = read_file(path);
        if (!text.empty() && text.back() == '\n' && text.find(wanted) != std::string::npos)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Runs, or is a zombie no one has reaped yet.
inline bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t state = line.rfind(')');
    return state != std::string::npos && state + 2 < line.size() && line[state + 2] != 'Z';
}

inline bool ends_soon(pid_t pid) {
    for (int i = 0; i < 1000 && running(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !running(pid);
}

// A program started with the usual end signals at their defaults (whatever this process was
// told to ignore), its output in files. With `without_pidfd`, pidfd_open is refused to it and
// its children as by an older kernel or a seccomp policy.
struct Background {
    pid_t pid = -1;
    std::string out_path = child_process::temp_path();
    std::string err_path = child_process::temp_path();

    Background(const std::vector<std::string>& args, const std::vector<std::string>& env,
               bool without_pidfd = false) {
        std::vector<char*> argv, envp;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        for (const std::string& var : env) envp.push_back(const_cast<char*>(var.c_str()));
        envp.push_back(nullptr);
        pid = fork();
        if (pid != 0) return;
        const int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (without_pidfd) refuse_pidfd_open();
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ~Background() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::remove(out_path.c_str());
        std::remove(err_path.c_str());
    }

    // The raw wait status; a program still running after two minutes is ended (and the
    // processes of the moment shown), so that a hang fails its test instead of stalling CTest.
    int wait() {
        int status = 0;
        child_process::wait_within(pid, status);
        pid = -1;
        return status;
    }

    static void refuse_pidfd_open() {
#ifdef __NR_pidfd_open
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pidfd_open, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(126);
#endif
    }
};

// The pids a file holds, one after another.
inline std::vector<pid_t> pids_in(const std::string& path) {
    std::ifstream in(path);
    std::vector<pid_t> pids;
    for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

inline pid_t pid_at(const std::string& line, std::size_t word) {
    std::istringstream words(line);
    long pid = -1;
    for (std::size_t i = 0; i <= word; ++i) words >> pid;
    return static_cast<pid_t>(pid);
}

}  // namespace background
