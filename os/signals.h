// The handlers of the signals that end, stop or resize the program. What
// they do to the terminal is the terminal's: it hands its functions in,
// each async-signal-safe, as a handler calls them.
#pragma once

#include <csignal>

namespace os {

// The signals a fault raises in the thread that made it.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

struct SignalHooks {
    void (*restore)();            // the terminal as found, before an ending signal's default action
    void (*write_final_output)(); // what ends standard output there
    void (*release_for_stop)();   // the terminal as found, for a stop
    void (*reapply)();            // the program's mode again, after a stop
    void (*note_resize)();        // the screen's size to be read again
};

// Restoring handlers for every signal whose default action ends the
// program (but those a parent set to be ignored), a stop, SIGCONT and
// SIGWINCH; SIGXFSZ ignored, so a file-size limit fails the write instead.
// An ending handler first ends the running child's group (a child that
// writes a diskette in place is let finish first, within its time, with one
// line on standard error) and removes the registered temporary files
// (cleanup.h); a stop stops the child's group with the program, and a
// continue continues it.
void install_signal_handlers(const SignalHooks& hooks);

} // namespace os
