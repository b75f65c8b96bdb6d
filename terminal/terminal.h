// The terminal of standard input, owned in this one place for the whole
// run: its modes as found, the program's mode, and the way back (the device
// side in os/tty), with the handlers that restore it on every way out.
#pragma once

namespace terminal {

// Picks the input source (standard input, a terminal or a stream); a
// terminal there is taken into the program's mode for the whole run, with
// the handlers that restore it on every way out, while a stream leaves
// every terminal's modes untouched. Called once, first thing.
void console_start();

// For a run without the dialogue: the locale, and the handlers that take
// the copies' temporary files away on every ending signal; no terminal's
// modes are touched and the console writes nowhere.
void unattended_start();

} // namespace terminal
