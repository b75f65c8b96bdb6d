// Console services: one 80-column text screen with one cursor, 1-based
// coordinates, single-key input and the program's own line editing.
// Everything written reaches the terminal before any key or line is read.
#pragma once

#include <cstddef>

namespace platform {

// Picks the input source (terminal on standard input, /dev/tty, or none),
// takes the terminal into the program's mode for the whole run and installs
// the handlers that restore it on every way out. Called once, first thing.
void console_start();

// Ends the program: a line break when the cursor is not in column 1, the
// terminal restored, then exit with `status`.
[[noreturn]] void exit_program(int status);

// Formatted output. "\n" goes out as CR LF; %s arguments are shown with
// control bytes and invalid UTF-8 as '?', and field widths pad by display
// columns. Conversions: %d %-d %2d %3d %5d %c %s %-12s %-25s %6ld %7ld.
void cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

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

// PC key codes: Enter 13, Backspace 8, Escape 27, Ctrl-C 3; an extended key
// gives 0, then its scan code on the next read.
int getch();
int getche();      // getch, then the character echoed by putch
void putch(int c); // 13 CR, 10 one row down, 8 left (not past column 1), 7 bell,
                   // other control bytes, 127 and 128+ as code page 437 glyphs

// buf[0] holds the most characters + 1 (81); buf[1] receives the count, the
// text follows from buf[2] with a NUL behind it. Returns buf + 2.
char* cgets(char* buf);
// Blanks character `index` of the line the last cgets read, where it stands
// now (wrapped or scrolled), and leaves the cursor there.
void blank_typed(std::size_t index);

// One word of the source specifications, leading white space skipped; the
// rest of the line stays for the next read. `too_long` when the word did not
// fit in buf_size - 1 bytes (buf then holds what fit).
enum class WordRead { ok, too_long };
WordRead read_word(char* buf, std::size_t buf_size);

// One line on standard error, beginning with a line break.
// (error_line writes both line breaks itself; the format holds the text.)
void error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The text a code page 437 code (0..255) is shown as on this terminal: the
// Unicode character in UTF-8, or an ASCII stand-in ('+' '=' '|' for the
// frames) when the locale names another 8-bit character set.
const char* cp437_glyph(int code);

} // namespace platform
