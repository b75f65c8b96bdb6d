// The signals that end or stop the program give the terminal back first.
// Handlers make only async-signal-safe calls.
#include "os/signals.h"

#include <cerrno>
#include <csignal>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "os/child_group.h"
#include "os/cleanup.h"

namespace os {

namespace {

SignalHooks hooks{};

void call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

// Every signal whose default action ends the program; a parent may have
// set one to be ignored, and it stays so.
constexpr int kRequestedEnds[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE,  SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,  SIGPOLL,
                                  SIGPWR,  SIGSTKFLT};

void set_handler(int sig, void (*handler)(int), bool is_masking_all)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    if (is_masking_all) {
        sigfillset(&action.sa_mask);
    } else {
        sigemptyset(&action.sa_mask);
    }
    sigaction(sig, &action, nullptr);
}

bool is_ignored(int sig)
{
    struct sigaction current {};
    return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The default action of `sig`, now: it is blocked while its handler runs.
void raise_default(int sig)
{
    set_handler(sig, SIG_DFL, false);
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Said while a child that writes a diskette in place is let finish.
constexpr char kWaitingLine[] = "zeb: letting mtools finish its write on the diskette\n";

// The child first, so that nothing writes the temporary files once they go.
// A spared child is let finish its write first, the terminal given back
// and the wait said meanwhile, since it may take seconds.
void on_end(int sig)
{
    const bool is_waiting = is_child_spared();
    if (is_waiting) {
        call(hooks.restore);
        call(hooks.write_final_output);
        const ssize_t written = write(2, kWaitingLine, sizeof kWaitingLine - 1);
        static_cast<void>(written); // nothing to do about a failure here
    }
    end_child_group();
    remove_temp_file();
    call(hooks.restore);
    if (!is_waiting)
        call(hooks.write_final_output);
    raise_default(sig);
}

// An end the user asked for is no crash: Ctrl-\ must not leave a core.
// A core size limit of 0 does not stop a piped core handler; a process
// that is not dumpable is never dumped, and the signal still ends it.
void on_requested_end(int sig)
{
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
    }
    on_end(sig);
}

void on_stop(int sig)
{
    int saved_errno = errno;
    call(hooks.release_for_stop);
    stop_child_group();
    raise_default(sig); // stopped here until SIGCONT
    set_handler(sig, on_stop, false);
    note_continue();
    continue_child_group();
    call(hooks.reapply);
    call(hooks.note_resize);
    errno = saved_errno;
}

// Also after a stop by SIGSTOP, which passes no handler.
void on_continue(int)
{
    int saved_errno = errno;
    note_continue();
    continue_child_group();
    call(hooks.reapply);
    call(hooks.note_resize);
    errno = saved_errno;
}

void on_resize(int) { call(hooks.note_resize); }

} // namespace

void install_signal_handlers(const SignalHooks& given)
{
    hooks = given;
    for (int sig : kRequestedEnds) {
        if (!is_ignored(sig)) {
            set_handler(sig, on_requested_end, true);
        }
    }
    for (int sig : kFaultSignals) { // they always restore before the default action
        set_handler(sig, on_end, true);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        if (!is_ignored(sig)) {
            set_handler(sig, on_end, true);
        }
    }
    if (!is_ignored(SIGTSTP)) {
        set_handler(SIGTSTP, on_stop, false);
    }
    set_handler(SIGCONT, on_continue, false);
    // A file size limit then fails the write with EFBIG, which the copy
    // reports, instead of killing the program in the middle of a copy.
    set_handler(SIGXFSZ, SIG_IGN, false);
    set_handler(SIGWINCH, on_resize, false);
}

} // namespace os
