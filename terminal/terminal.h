// The terminal of standard input, owned in this one place for the whole
// run: its modes as found, the program's mode, and the way back (the device
// side in os/tty). Every function here async-signal-safe, for the handlers.
#pragma once

namespace terminal {

// Puts back the modes found at start and wants the program's mode no more;
// idempotent.
void terminal_restore();
// Puts back the modes found at start for a stop; the program's mode is
// wanted again on the way back.
void terminal_release_for_stop();
// Takes the program's mode again when it is wanted and the program is in
// the terminal's foreground.
void terminal_reapply();
// The screen size is read again at its next use (SIGWINCH).
void note_resize();
// A line break when the cursor is not in column 1, so that the shell's
// prompt starts a line of its own; in a plain log the row held, ended.
void write_final_line_break();

} // namespace terminal
