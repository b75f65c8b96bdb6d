#include "os/child_group.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

namespace os {

namespace {

volatile std::sig_atomic_t child_group = 0; // 0: no child runs
volatile std::sig_atomic_t spare_ms = 0;    // how long an ending handler waits for it
volatile std::sig_atomic_t continues = 0;

void signal_group(int sig)
{
    const pid_t pgid = static_cast<pid_t>(child_group);
    if (pgid > 0)
        kill(-pgid, sig); // nothing a handler could do with a failure
}

std::int64_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Until the group's leader has exited or `limit_ms` have passed. Not
// reaped (WNOWAIT): its waiter in the program may still come to it. A stop
// of the child would outlast the wait, so it is continued first.
void wait_for_leader(pid_t pid, int limit_ms)
{
    kill(-pid, SIGCONT);
    const std::int64_t deadline = now_ms() + limit_ms;
    while (now_ms() < deadline) {
        siginfo_t info{};
        const int rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((rc == 0 && info.si_pid == pid) || (rc != 0 && errno != EINTR))
            return;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

void hold_child_group(int pgid, int spared_ms)
{
    spare_ms = spared_ms;
    child_group = pgid;
}

void release_child_group()
{
    child_group = 0;
    spare_ms = 0;
}

void end_child_group()
{
    const pid_t pgid = static_cast<pid_t>(child_group);
    if (pgid > 0 && spare_ms > 0)
        wait_for_leader(pgid, spare_ms);
    signal_group(SIGKILL);
}

bool is_child_spared() { return child_group > 0 && spare_ms > 0; }

void stop_child_group() { signal_group(SIGSTOP); }

void continue_child_group() { signal_group(SIGCONT); }

unsigned continue_count() { return static_cast<unsigned>(continues); }

void note_continue() { continues = continues + 1; }

} // namespace os
