// Runs a program and prints, once it has ended, "maxrss_kb N": its peak resident memory as the
// system counted it. The benchmark's own process is large; a program it starts directly is
// counted from its parent's size (the count of the memory a child starts with survives its exec),
// so programs whose peak is measured are started through this small one.
//   bench_peak PROGRAM [ARGUMENT]...
// Exits with the program's status, or 127 when it could not be started.

#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT]...\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
        return 127;
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 127;
    }
    std::fflush(stdout);
    std::printf("\nmaxrss_kb %ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
