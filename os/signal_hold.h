// Holds back the asynchronous signals for a scope, so that a handler never
// sees a file and its registration for removal change only half.
#pragma once

#include <signal.h>

namespace os {

class SignalHold {
public:
    SignalHold()
    {
        sigset_t all;
        sigfillset(&all);
        static const int kSynchronous[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
        for (int sync_signal : kSynchronous) {
            sigdelset(&all, sync_signal);
        }
        is_held_ = sigprocmask(SIG_BLOCK, &all, &saved_) == 0;
    }
    ~SignalHold()
    {
        if (is_held_) {
            sigprocmask(SIG_SETMASK, &saved_, nullptr);
        }
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t saved_;
    bool is_held_;
};

} // namespace os
