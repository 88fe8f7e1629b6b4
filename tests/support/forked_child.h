// A forked copy of the test process, killed at a moment of the test's choosing: how the tests show that work
// stopped at any point leaves the data whole. POSIX only.
#pragma once

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Forks a copy of this process that runs `work(ready)` (which must never return) and waits until the child
// writes one byte to `ready`. -1 when the child could not be started or ended before it was ready.
inline pid_t ForkWhenReady(std::function<void(int ready)> const& work) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t const child = fork();
    if (child == 0) {
        close(ready[0]);
        work(ready[1]);
        _exit(0);
    }
    close(ready[1]);
    char signal = 0;
    bool const started = child != -1 && read(ready[0], &signal, 1) == 1;
    close(ready[0]);
    if (child != -1 && !started) {
        int status = 0;
        (void)waitpid(child, &status, 0);
    }
    return started ? child : -1;
}

// Ends the child with SIGKILL and reaps it. True when the signal ended it, false when it had already
// finished by itself; -1 from waitpid is reported as not killed.
inline bool KillChild(pid_t child) {
    (void)kill(child, SIGKILL);
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    return WIFSIGNALED(status);
}

} // namespace testsupport
