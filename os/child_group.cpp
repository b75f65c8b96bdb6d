#include "os/child_group.h"

#include <csignal>

#include <signal.h>
#include <sys/types.h>

namespace os {

namespace {

volatile std::sig_atomic_t child_group = 0; // 0: no child runs
volatile std::sig_atomic_t continues = 0;

void signal_group(int sig)
{
    const pid_t pgid = static_cast<pid_t>(child_group);
    if (pgid > 0)
        kill(-pgid, sig); // nothing a handler could do with a failure
}

} // namespace

void hold_child_group(int pgid) { child_group = pgid; }

void release_child_group() { child_group = 0; }

void end_child_group() { signal_group(SIGKILL); }

void stop_child_group() { signal_group(SIGSTOP); }

void continue_child_group() { signal_group(SIGCONT); }

unsigned continue_count() { return static_cast<unsigned>(continues); }

void note_continue() { continues = continues + 1; }

} // namespace os
