// The process group of the child program running now. Children run in a
// group of their own, so the terminal's Ctrl-\ and Ctrl-Z reach only the
// program, whose handlers then end, stop or continue the child themselves.
// A child that writes a medium in place is spared: an ending handler lets
// it finish (for a bounded time) before the program ends.
#pragma once

namespace os {

// The child's group is `pgid` until release_child_group; an ending handler
// waits up to `spare_ms` for it to exit (0: none) before it kills the group.
void hold_child_group(int pgid, int spare_ms = 0);
void release_child_group();

// Signal-safe, for the handlers; nothing when no child runs.
void end_child_group();      // a spared child waited for, then SIGKILL to the group
void stop_child_group();     // SIGSTOP to the group
void continue_child_group(); // SIGCONT to the group
// Whether the child running now is one that end_child_group waits for.
bool is_child_spared();

// How many times the program has been continued after a stop: a child's
// time limit counts from the last continue, not across the stop.
unsigned continue_count();
void note_continue(); // signal-safe

} // namespace os
