// The one temporary file of a run. Its path stands in a fixed buffer, so that
// the signal handler can remove it with unlink alone, one of the few calls a
// handler may safely make, and then end the process by the same signal as if
// no handler had been there. The stopping signals are held back while the
// file comes into being and while it goes, so that a signal never finds it
// made but not yet remembered, or renamed but still remembered. A signal that
// the run was started with ignored (as nohup does) stays ignored.
#include "load/temporary_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Short, so that any name that is legal for the output leaves room for it.
constexpr char TEMPORARY_NAME[] = ".zx81load-XXXXXX";

// The signals that stop a run from outside: Ctrl-C, kill, a closed terminal.
constexpr int STOPPING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t STOPPING_SIGNAL_COUNT = sizeof STOPPING_SIGNALS / sizeof STOPPING_SIGNALS[0];

char temporary_path[PATH_MAX];                               // the file, while it exists
volatile std::sig_atomic_t temporary_exists = 0;             // whether it does
struct sigaction actions_before[STOPPING_SIGNAL_COUNT] = {}; // to restore when it is gone

// Removes the temporary file and ends the process by the signal it got.
void remove_and_stop(int signal_number)
{
    if (temporary_exists != 0)
        unlink(temporary_path);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    // Held back until the handler returns, then it ends the process.
    raise(signal_number);
}

sigset_t stopping_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal_number : STOPPING_SIGNALS)
        sigaddset(&signals, signal_number);
    return signals;
}

void hold_signals(sigset_t& before)
{
    const sigset_t signals = stopping_signals();
    sigprocmask(SIG_BLOCK, &signals, &before);
}

void release_signals(const sigset_t& before)
{
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void install_handler()
{
    struct sigaction action {};
    action.sa_handler = remove_and_stop;
    action.sa_mask = stopping_signals();
    for (std::size_t i = 0; i < STOPPING_SIGNAL_COUNT; ++i) {
        sigaction(STOPPING_SIGNALS[i], nullptr, &actions_before[i]);
        if (actions_before[i].sa_handler != SIG_IGN)
            sigaction(STOPPING_SIGNALS[i], &action, nullptr);
    }
}

// With the signals held: the file is gone or renamed.
void forget_temporary_file()
{
    temporary_exists = 0;
    for (std::size_t i = 0; i < STOPPING_SIGNAL_COUNT; ++i)
        sigaction(STOPPING_SIGNALS[i], &actions_before[i], nullptr);
}

} // namespace

int create_temporary_file(const std::string& folder)
{
    if (folder.size() + 1 + sizeof TEMPORARY_NAME > sizeof temporary_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    sigset_t before;
    hold_signals(before);
    std::memcpy(temporary_path, folder.data(), folder.size());
    temporary_path[folder.size()] = '/';
    std::memcpy(temporary_path + folder.size() + 1, TEMPORARY_NAME, sizeof TEMPORARY_NAME);
    const int descriptor = mkostemp(temporary_path, O_CLOEXEC);
    const int reason = errno;
    if (descriptor >= 0) {
        temporary_exists = 1;
        install_handler();
    }
    release_signals(before);
    errno = reason;
    return descriptor;
}

bool rename_temporary_file(const std::string& path)
{
    sigset_t before;
    hold_signals(before);
    const bool renamed = std::rename(temporary_path, path.c_str()) == 0;
    const int reason = errno;
    if (!renamed)
        unlink(temporary_path);
    forget_temporary_file();
    release_signals(before);
    errno = reason;
    return renamed;
}

void remove_temporary_file()
{
    sigset_t before;
    hold_signals(before);
    if (temporary_exists != 0) {
        unlink(temporary_path);
        forget_temporary_file();
    }
    release_signals(before);
}
