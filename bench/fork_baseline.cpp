// The least a forked child can cost: a small static program forks COUNT children, two at a time,
// each ending at once with _exit, and reaps them. Children forked from the runner's template are
// measured against this: `fork_baseline [COUNT]`.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

pid_t start() {
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) ::_exit(0);
    return pid;
}

void finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    for (int started = 0; started < count; started += 2) {
        const pid_t first = start();
        if (started + 1 < count) finish(start());
        finish(first);
    }
    return 0;
}
