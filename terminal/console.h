// Console services: one 80-column text screen with one cursor, 1-based
// coordinates, single-key input and the program's own line editing.
// Everything written reaches the terminal before any key or line is read.
// The formatted output (cprintf, error_line) and the typed lines and words
// (cgets, read_word) come with it from their own units.
#pragma once

#include "terminal/console_format.h"
#include "terminal/line_editor.h"

namespace terminal {

// Ends the program: a line break when the cursor is not in column 1, the
// terminal restored, then exit with `status`.
[[noreturn]] void exit_program(int status);

void clrscr();                 // blank screen, cursor at (1,1)
void gotoxy(int col, int row); // off-screen positions are ignored
int wherex();                  // cursor column, from the console's own model
int wherey();                  // cursor row

// A place on the screen noted before output that may scroll (an echoed line
// feed at the bottom row): where it stands now, or a row below 1 when it
// has scrolled off.
struct ScreenSpot {
    int col;
    int row;
    unsigned long scrolls; // rows scrolled when the place was noted
};
ScreenSpot note_cursor();
// False, and nothing moves, when the spot is no longer on the screen.
bool goto_spot(const ScreenSpot& spot);
// A blank at the spot, the cursor left there; nothing when it scrolled off.
void erase_at(const ScreenSpot& spot);
// `c` put at the spot as putch puts it; nothing when it scrolled off.
void put_at(const ScreenSpot& spot, int c);

// A short indicator of work in progress (" searching... 3 s", " 37%"): put
// right after the cursor in the columns the row has left, never wrapping or
// scrolling, the cursor left where it was. A new one replaces the last;
// clear_transient blanks it again, the cursor left where it is, so the
// screen reads as if none had been shown (clear it before writing there). Only printable ASCII is drawn, up to the first other byte. Nothing
// is shown when standard output is not a terminal.
void show_transient(const char* text);
void clear_transient();
// Whether show_transient shows anything: standard output is a terminal.
bool shows_transients();

// Work that reads no keys (a long search) may stop at a key: from
// start_key_watch on, the first key that comes is taken by take_watched_key
// (an escape sequence whole), while the keys typed before stay for the
// reads to come. Only when standard input and output are both terminals:
// elsewhere nothing is watched and take_watched_key is always false.
void start_key_watch();
bool take_watched_key();
// No key stops the work any more; keys that come stay for the reads.
void end_key_watch();

// PC key codes: Enter 13, Backspace 8, Escape 27, Ctrl-C 3; an extended key
// gives 0, then its scan code on the next read.
int getch();
int getche();      // getch, then the character echoed by putch
void putch(int c); // 13 CR, 10 one row down, 8 left (not past column 1), 7 bell,
                   // other control bytes, 127 and 128+ as code page 437 glyphs

// The text a code page 437 code (0..255) is shown as on this terminal: the
// Unicode character in UTF-8, or an ASCII stand-in ('+' '=' '|' for the
// frames) when the locale names another 8-bit character set.
const char* cp437_glyph(int code);

} // namespace terminal
