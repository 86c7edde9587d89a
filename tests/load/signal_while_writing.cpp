// A test helper preloaded into zx81load (LD_PRELOAD): when the program
// flushes its temporary file to disk, complete but not yet renamed into
// place, the signal numbered in ZX81LOAD_TEST_SIGNAL arrives, as a Ctrl-C or
// a kill would at that moment. That is when a run that leaves its temporary
// file behind, or harms the old output, shows it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" int fsync(int descriptor)
{
    const char* number = std::getenv("ZX81LOAD_TEST_SIGNAL");
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (number != nullptr && length > 0) {
        path[length] = '\0';
        if (std::strstr(path, "/.zx81load-") != nullptr)
            kill(getpid(), std::atoi(number));
    }
    using fsync_function = int (*)(int);
    const auto next = reinterpret_cast<fsync_function>(dlsym(RTLD_NEXT, "fsync"));
    return next(descriptor);
}
