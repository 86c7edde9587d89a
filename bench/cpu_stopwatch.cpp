// Runs a command with its standard output thrown away and prints the
// processor time it took, user and system, in milliseconds, as the kernel
// counts it for the child: on a machine shared with other work this moves
// far less than the wall time does. The command's status is not looked at.
//
// Usage: cpu_stopwatch COMMAND [ARGUMENT ...]
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: cpu_stopwatch COMMAND [ARGUMENT ...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return 1;
    const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::printf("%.3f\n", ms);
    return 0;
}
