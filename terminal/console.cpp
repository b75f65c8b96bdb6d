// The console's public contract over its core (console_io): the screen,
// the cursor, single keys and the way out. Its units send and read, in all:
//
// Sent to the terminal:
//   ESC [ 2 J         erase the whole screen (clrscr)
//   ESC [ H           cursor to row 1, column 1 (clrscr)
//   ESC [ r ; c H     cursor to row r, column c (gotoxy; blanking a typed
//                     character that stands away from the cursor)
//   ESC D             index: one row down in the same column, scrolling at
//                     the bottom (putch 10)
//   CR LF             column 1 of the next row, scrolling at the bottom
//                     ("\n", the wrap after the last column, Enter echoed
//                     by the line editor, the final line break at exit);
//                     LF alone where the terminal's output processing adds
//                     the CR itself (OPOST and ONLCR)
//   CR                column 1 of the same row (putch 13)
//   BS                one column left (putch 8; erasing the last character)
//   BEL               the bell (putch 7)
// Read from the terminal (terminal/key_decoder), as 0 and the scan code:
//   ESC [ A B C D / ESC O A B C D   Up 72, Down 80, Right 77, Left 75
//   ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~   Home 71
//   ESC [ F, ESC O F, ESC [ 4 ~, ESC [ 8 ~   End 79
//   ESC [ 2 ~ Ins 82, ESC [ 3 ~ Del 83, ESC [ 5 ~ PgUp 73, ESC [ 6 ~ PgDn 81
//   ESC O P..S, ESC [ 11 ~ .. 14 ~, ESC [ [ A..D   F1..F4 59..62
//   ESC [ 15 ~, ESC [ [ E   F5 63;  ESC [ 17 ~ .. 21 ~   F6..F10 64..68
//   ESC [ 23 ~ F11 133, ESC [ 24 ~ F12 134
//   ESC alone for 50 ms     Escape 27
//   DEL (127)               Backspace 8
//   NUL                     0 and 3, as the PC gives Ctrl-@
// Dropped whole: a CSI or SS3 sequence with modifiers or not listed, and
// ESC followed by any other byte (Alt+key).
// When standard output is no terminal, none of the sequences above is sent:
// it is a plain log (terminal/plain_log), "\n" ending each row.

#include "terminal/console.h"

#include "terminal/console_io.h"

namespace terminal {

using core::console;

void exit_program(int status) { core::end_run(status); }

void clrscr()
{
    core::sync_size();
    core::send_control("\033[2J\033[H");
    console.model.home();
    core::note_cleared();
    core::flush_out();
}

void gotoxy(int col, int row)
{
    core::sync_size();
    if (console.model.move_to(col, row)) {
        core::send_cursor_to(col, row);
        core::flush_out();
    }
}

int wherex()
{
    core::sync_size();
    return console.model.col();
}

int wherey()
{
    core::sync_size();
    return console.model.row();
}

ScreenSpot note_cursor()
{
    core::sync_size();
    return ScreenSpot{console.model.col(), console.model.row(), console.model.scroll_count()};
}

bool goto_spot(const ScreenSpot& spot)
{
    core::sync_size();
    const unsigned long scrolled = console.model.scroll_count() - spot.scrolls;
    if (scrolled >= static_cast<unsigned long>(spot.row))
        return false;
    const int row = spot.row - static_cast<int>(scrolled);
    if (!console.model.move_to(spot.col, row))
        return false;
    core::send_cursor_to(spot.col, row);
    core::flush_out();
    return true;
}

void erase_at(const ScreenSpot& spot)
{
    if (!goto_spot(spot))
        return;
    core::sync_size();
    core::show_erasing_blank();
    core::flush_out();
    goto_spot(spot);
}

void put_at(const ScreenSpot& spot, int c)
{
    if (goto_spot(spot))
        putch(c);
}

void show_transient(const char* text)
{
    clear_transient();
    core::sync_size();
    if (console.is_log)
        return;
    const ScreenSpot at = note_cursor();
    // The row's last column stays free, so the terminal never wraps.
    const int room = console.model.width() - at.col;
    int length = 0;
    // Plain ASCII only: a control byte would move the cursor off the row.
    while (length < room && text[length] >= ' ' && text[length] <= '~')
        ++length;
    if (length == 0)
        return;
    for (int i = 0; i < length; ++i)
        putch(static_cast<unsigned char>(text[i]));
    goto_spot(at);
    console.transient_at = core::Spot{at.col, at.row, at.scrolls, length};
}

bool shows_transients() { return !console.is_log; }

void clear_transient()
{
    if (console.transient_at.columns == 0)
        return;
    const int length = console.transient_at.columns;
    const ScreenSpot at{console.transient_at.col, console.transient_at.row, console.transient_at.scroll_mark};
    console.transient_at = core::Spot{};
    const ScreenSpot back = note_cursor();
    if (!goto_spot(at))
        return;
    // A screen made narrower since keeps only what fits the row.
    const int room = console.model.width() - at.col;
    for (int i = 0; i < length && i < room; ++i)
        putch(' ');
    goto_spot(back);
}

namespace {

bool can_watch_keys() { return console.io->source() == InputSource::terminal && !console.is_log; }

} // namespace

void start_key_watch()
{
    if (can_watch_keys())
        console.watch.start(*console.io);
}

bool take_watched_key() { return console.watch.take_key(*console.io); }

void end_key_watch() { console.watch.stop(); }

int getch() { return core::read_key(); }

int getche()
{
    int key = getch();
    putch(key);
    return key;
}

void putch(int c)
{
    core::sync_size();
    int byte = c & 0xFF;
    switch (byte) {
    case 13:
        core::send_control("\r");
        console.model.carriage_return();
        break;
    case 10:
        core::send_control("\033D");
        console.model.line_feed();
        break;
    case 8:
        if (console.model.back_space()) {
            core::send_control("\b");
        }
        break;
    case 7:
        core::send_control("\a");
        break;
    default:
        core::show_byte(byte);
        break;
    }
    core::flush_out();
}

const char* cp437_glyph(int code) { return cp437_text(code, console.charset); }

} // namespace terminal
