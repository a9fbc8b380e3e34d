// The least an isolated run of the parse suite could cost: 43 processes of a trivial static
// program, started with posix_spawn and waited for two at a time, and nothing else. Isolated runs
// of the suite are measured against this: `spawn_baseline PROGRAM [COUNT]`.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace {

pid_t start(const char* program) {
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    return pid;
}

void finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [COUNT]\n", argv[0]);
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 43;
    for (int started = 0; started < count; started += 2) {
        const pid_t first = start(argv[1]);
        if (started + 1 < count) finish(start(argv[1]));
        finish(first);
    }
    return 0;
}
