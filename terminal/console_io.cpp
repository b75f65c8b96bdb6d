// The console's core over its ConsoleIo: the state, the output buffer with
// the cursor model, and key reads from the one key decoder.

#include "terminal/console_io.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace terminal {

namespace {

// Until console_install: writes nowhere, and has no input.
class DiscardIo final : public ConsoleIo {
public:
    InputSource source() const override { return InputSource::stream; }
    // Reading a key before an io is installed therefore ends the run instead of waiting.
    int read_key_byte(int) override { return kInputEnd; }
    void write_out(const char*, std::size_t) override {}
    void write_err(const char*, std::size_t) override {}
    int screen_rows() override { return 25; }
    int screen_cols() override { return kScreenColumns; }
    [[noreturn]] void end_process(int status) override { std::exit(status); }
};

DiscardIo discard_io;

// The final output as of the last write, in two buffers: the one published
// is never changed, so a signal handler always finds it whole.
constexpr std::size_t kFinalBytes = 16384;
char final_bytes[2][kFinalBytes];
std::size_t final_length[2] = {0, 0};
volatile std::sig_atomic_t final_published = 0;

// Numbers a row so that scrolling does not change it: row 25 after 30 scrolls is 55, and the same
// line one scroll later, on row 24 after 31, is still 55.
unsigned long log_row(int row) { return core::console.model.scroll_count() + static_cast<unsigned long>(row); }
unsigned long cursor_log_row() { return log_row(core::console.model.row()); }

// Given to the log at install, so that its bytes join the same buffer as all other output and keep
// their order.
void send_to_log(const char* bytes, std::size_t count) { core::send(bytes, count); }

void publish_final_output()
{
    using core::console;
    const int next = final_published == 0 ? 1 : 0;
    std::size_t length = 0;
    if (console.is_log) {
        length = console.log.pending(cursor_log_row(), final_bytes[next], kFinalBytes);
    } else if (console.model.col() != 1) {
        length = std::strlen(console.line_break);
        std::memcpy(final_bytes[next], console.line_break, length);
    }
    // Text and length are complete before the index changes; a signal arriving in between still
    // finds the previous pair.
    final_length[next] = length;
    final_published = next;
}

void send_repeated(char byte, int count)
{
    for (int i = 0; i < count; ++i) {
        core::send(&byte, 1);
    }
}

} // namespace

namespace core {

Console console{&discard_io};

// ---- output -------------------------------------------------------------

void sync_size()
{
    // A log has no screen width to ask for, so its columns are fixed.
    if (console.is_log) {
        console.model.set_size(console.io->screen_rows(), PlainLog::kColumns, PlainLog::kColumns);
    } else {
        console.model.set_size(console.io->screen_rows(), console.io->screen_cols());
    }
}

namespace {

// Sends the buffer to the stream chosen by is_out_err at this moment, so the buffer has to be
// emptied before that flag changes.
void write_through()
{
    if (console.out_length > 0) {
        if (console.is_out_err) {
            console.io->write_err(console.out, console.out_length);
        } else {
            console.io->write_out(console.out, console.out_length);
        }
        console.out_length = 0;
    }
}

} // namespace

// The final output is published here only, where the log is whole.
void flush_out()
{
    write_through();
    publish_final_output();
}

void send(const char* bytes, std::size_t count)
{
    // With 4090 bytes pending, 10 more are split: 6 fill the buffer, it is written through, and 4
    // start it anew.
    while (count > 0) {
        if (console.out_length == kOutBytes) {
            write_through();
        }
        std::size_t room = kOutBytes - console.out_length;
        std::size_t part = count < room ? count : room;
        std::memcpy(console.out + console.out_length, bytes, part);
        console.out_length += part;
        bytes += part;
        count -= part;
    }
}

void send(const char* text) { send(text, std::strlen(text)); }

void send_control(const char* text)
{
    if (!console.is_log) {
        send(text);
    }
}

// Sends the move only; the caller has to move the cursor model to the same place. The row goes
// first, so column 5, row 3 is sent as "\033[3;5H".
void send_cursor_to(int col, int row)
{
    if (console.is_log) {
        return;
    }
    char move[32];
    int length = std::snprintf(move, sizeof move, "\033[%d;%dH", row, col);
    send(move, static_cast<std::size_t>(length));
}

void send_new_line()
{
    if (!console.is_tracked) {
        send("\n");
        return;
    }
    // In a log this sends nothing: the model's step to the next row is what later gives the log a
    // new row number.
    send_control(console.line_break);
    console.model.new_line();
}

Spot show_char(const char* bytes, std::size_t count, int columns)
{
    if (!console.is_tracked) {
        send(bytes, count);
        // Row 0 marks a character that has no known place, and erase_spot ignores it.
        return Spot{0, 0, 0, columns};
    }
    // The model decides the placement first and already includes any wrap, so the line breaks
    // below are sent without moving it again.
    CursorModel::Placement placed = console.model.put(columns);
    if (console.is_log) {
        console.log.put(placed.scroll_mark + static_cast<unsigned long>(placed.row), placed.col, bytes, count,
                        columns);
        return Spot{placed.col, placed.row, placed.scroll_mark, columns};
    }
    if (placed.wrap_before) {
        send(console.line_break);
    }
    send(bytes, count);
    if (placed.wrap_after) {
        send(console.line_break);
    }
    return Spot{placed.col, placed.row, placed.scroll_mark, columns};
}

void show_text(const char* text, std::size_t size, bool is_literal)
{
    for (std::size_t at = 0; at < size;) {
        if (is_literal && text[at] == '\n') {
            send_new_line();
            ++at;
            continue;
        }
        ShownChar shown = next_shown_char(text + at, size - at, console.charset);
        char encoded[4];
        std::size_t length = encode_utf8(shown.code, encoded);
        show_char(encoded, length, code_columns(shown.code));
        // Advances by the source bytes used, which can differ from the number of bytes sent.
        at += shown.bytes;
    }
}

void show_blanks(int count)
{
    for (int i = 0; i < count; ++i) {
        show_text(" ", 1, true);
    }
}

// Expects 0 to 255; putch masks its argument for this. A glyph may be several bytes long but
// counts as one column.
Spot show_byte(int byte)
{
    if (byte >= 32 && byte < 127) {
        char ascii = static_cast<char>(byte);
        return show_char(&ascii, 1, 1);
    }
    const char* glyph = cp437_text(byte, console.charset);
    return show_char(glyph, std::strlen(glyph), 1);
}

void erase_spot(const Spot& spot)
{
    // A spot noted on row 25 at scroll count 3 stands on row 23 when the count is 5; at 30 the
    // result is -2, and nothing is erased.
    int row = spot.row - static_cast<int>(console.model.scroll_count() - spot.scroll_mark);
    if (row < 1 || spot.columns == 0) {
        return; // scrolled off the screen, or took no room
    }
    if (console.is_log) {
        console.log.erase(log_row(row), spot.col, spot.columns);
    } else if (row == console.model.row() && spot.col + spot.columns == console.model.col()) {
        // The cursor stands right behind the character: for two columns, two backspaces, two
        // blanks and two backspaces again.
        send_repeated('\b', spot.columns);
        send_repeated(' ', spot.columns);
        send_repeated('\b', spot.columns);
    } else {
        // Wrapped behind it: backspace cannot climb to the row above.
        send_cursor_to(spot.col, row);
        send_repeated(' ', spot.columns);
        send_cursor_to(spot.col, row);
    }
    // The bytes above bypass the model, so it is moved here to where the cursor now stands.
    console.model.move_to(spot.col, row);
}

void show_erasing_blank()
{
    if (!console.is_log) {
        show_byte(' ');
        return;
    }
    CursorModel::Placement placed = console.model.put(1);
    console.log.erase(placed.scroll_mark + static_cast<unsigned long>(placed.row), placed.col, 1);
}

// The model must be homed before this call, because the new log row is taken from its cursor.
void note_cleared()
{
    if (console.is_log) {
        console.log.restart_at(cursor_log_row());
    }
}

// ---- input --------------------------------------------------------------

namespace {

// Before the program waits for input, or writes to standard error: a plain
// log writes the row it holds, so that whoever reads it sees the question
// to answer, and a shared file keeps the order.
void ready_for_input()
{
    if (console.is_log) {
        // Committing comes before the flush, so that the row's bytes leave with it.
        console.log.commit(cursor_log_row());
    }
    flush_out();
}

// Bytes a key watch holds were typed first, so they come first.
int next_terminal_byte()
{
    if (console.watch.has_held())
        return console.watch.take_held();
    // Inside an escape sequence the wait is limited, so that a lone Escape is recognised;
    // otherwise it lasts until a byte comes.
    return console.io->read_key_byte(console.decoder.is_in_sequence() ? kEscapeTimeoutMs : -1);
}

} // namespace

// From a stream every byte is a key as it is, but a line feed is Enter.
int read_key()
{
    if (console.io->source() == InputSource::stream) {
        int byte = read_stream_byte();
        if (byte < 0) {
            input_ended();
        }
        return byte == '\n' ? 13 : byte;
    }
    ready_for_input();
    for (;;) {
        // Codes left from an earlier call go out before any byte is read: ESC [ A gives 0 now and
        // 72 on the next call.
        if (console.decoder.has_key()) {
            return console.decoder.take_key();
        }
        int byte = next_terminal_byte();
        // kTimedOut is negative as well, so it has to be told apart before the test for the end of
        // input.
        if (byte == kTimedOut) {
            console.decoder.feed_timeout();
        } else if (byte < 0) {
            input_ended();
        } else {
            console.decoder.feed(static_cast<unsigned char>(byte));
        }
    }
}

int read_stream_byte()
{
    ready_for_input();
    for (;;) {
        int byte = console.io->read_key_byte(-1);
        if (byte != kTimedOut) {
            return byte;
        }
    }
}

void input_ended()
{
    static const char kText[] = "zeb: input ended";
    begin_error_line();
    show_text(kText, sizeof kText - 1, true);
    end_error_line();
    end_run(1);
}

// ---- the way out --------------------------------------------------------

void begin_error_line()
{
    sync_size();
    // Pending standard output must be written before the flag below redirects the buffer.
    ready_for_input();
    console.is_out_err = true;
    // When standard error goes elsewhere, its text must not move the cursor model, which describes
    // the screen.
    console.is_tracked = console.is_err_on_screen;
    send_new_line();
}

void end_error_line()
{
    send_new_line();
    // Flushed while is_out_err is still set, or the closing bytes would go to standard output.
    flush_out();
    console.is_out_err = false;
    console.is_tracked = true;
}

void end_run(int status)
{
    sync_size();
    if (console.model.col() != 1) {
        send_new_line();
    }
    if (console.is_log) {
        // The log's last row enters the buffer here, so the flush has to follow.
        console.log.finish(cursor_log_row());
    }
    flush_out();
    console.io->end_process(status);
    std::abort(); // end_process does not return
}

} // namespace core

// Keeps the pointer without owning it, so `io` must outlive its use; null brings back the
// discarding one. Bytes still pending are dropped, not written.
void console_install(ConsoleIo* io)
{
    using core::console;
    console.io = io != nullptr ? io : &discard_io;
    console.model = CursorModel{};
    // Set before sync_size, which chooses the width by it.
    console.is_log = !console.io->is_out_terminal();
    core::sync_size();
    console.decoder.reset();
    console.watch.reset();
    console.transient_at = core::Spot{};
    console.charset = console.io->charset();
    console.is_err_on_screen = console.io->is_err_on_screen();
    console.line_break = console.io->adds_cr_before_lf() ? "\n" : "\r\n";
    console.log.reset(send_to_log);
    console.line_length = 0;
    console.line_at = 0;
    console.out_length = 0;
    console.is_out_err = false;
    console.is_tracked = true;
    // Comes last, because it reads the model, the log and the line break set above and replaces
    // what an earlier io left.
    publish_final_output();
}

const char* final_output(std::size_t* length)
{
    // The index is read once, so length and bytes come from the same buffer.
    const int published = final_published;
    *length = final_length[published];
    return final_bytes[published];
}

} // namespace terminal
