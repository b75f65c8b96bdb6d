// The console over a ConsoleIo: output with the cursor model, keys, cgets
// and the word reader.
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
//                     by the line editor, the final line break at exit)
//   CR                column 1 of the same row (putch 13)
//   BS                one column left (putch 8; erasing the last character)
//   BEL               the bell (putch 7)
// Read from the terminal (platform/key_decoder), as 0 and the scan code:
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

#include "platform/console.h"

#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console_io.h"
#include "platform/cursor_model.h"
#include "platform/display_text.h"
#include "platform/key_decoder.h"

namespace platform {

namespace {

constexpr std::size_t kLineMax = 4095; // bytes the line editor holds
constexpr std::size_t kOutBytes = 4096;
constexpr int kMaxFieldWidth = 400;

// Until console_install: writes nowhere, and has no input.
class DiscardIo final : public ConsoleIo {
public:
    InputSource source() const override { return InputSource::none; }
    int read_key_byte(int) override { return kInputEnd; }
    int read_word_byte() override { return kInputEnd; }
    void write_out(const char*, std::size_t) override {}
    void write_err(const char*, std::size_t) override {}
    int screen_rows() override { return 25; }
    int screen_cols() override { return kScreenColumns; }
    [[noreturn]] void end_process(int status) override { std::exit(status); }
};

DiscardIo discard_io;

// Where a character typed into cgets or the line editor stands.
struct Spot {
    int col;
    int row;
    unsigned long scroll_mark;
    int columns;
};

struct Console {
    ConsoleIo* io = &discard_io;
    CursorModel model;
    KeyDecoder decoder;
    Charset charset = Charset::utf8;
    bool is_err_on_screen = false;

    // The line of the word reader (source terminal) and the spots of its
    // characters, by each character's first byte; cgets uses the spots too.
    char line[kLineMax + 1] = {};
    std::size_t line_length = 0;
    std::size_t line_at = 0;
    Spot spots[kLineMax + 1] = {};

    // Bytes of the current call, written through at its end.
    char out[kOutBytes] = {};
    std::size_t out_length = 0;
    bool is_out_err = false;
    bool is_tracked = true; // the bytes move the cursor model
};

Console console;
volatile std::sig_atomic_t at_line_start = 1;

[[noreturn]] void input_ended();

// ---- output -------------------------------------------------------------

void flush_out()
{
    if (console.out_length > 0) {
        if (console.is_out_err) {
            console.io->write_err(console.out, console.out_length);
        } else {
            console.io->write_out(console.out, console.out_length);
        }
        console.out_length = 0;
    }
    at_line_start = console.model.col() == 1;
}

void send(const char* bytes, std::size_t count)
{
    while (count > 0) {
        if (console.out_length == kOutBytes) {
            flush_out();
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

void send_repeated(char byte, int count)
{
    for (int i = 0; i < count; ++i) {
        send(&byte, 1);
    }
}

void send_cursor_to(int col, int row)
{
    char move[32];
    int length = std::snprintf(move, sizeof move, "\033[%d;%dH", row, col);
    send(move, static_cast<std::size_t>(length));
}

// The size is asked for at every call, so a resized terminal counts at once.
void sync_size() { console.model.set_size(console.io->screen_rows(), console.io->screen_cols()); }

void send_new_line()
{
    if (!console.is_tracked) {
        send("\n");
        return;
    }
    send("\r\n");
    console.model.new_line();
}

Spot show_char(const char* bytes, std::size_t count, int columns)
{
    if (!console.is_tracked) {
        send(bytes, count);
        return Spot{0, 0, 0, columns};
    }
    CursorModel::Placement placed = console.model.put(columns);
    if (placed.wrap_before) {
        send("\r\n");
    }
    send(bytes, count);
    if (placed.wrap_after) {
        send("\r\n");
    }
    return Spot{placed.col, placed.row, placed.scroll_mark, columns};
}

// Text made safe to show; in `is_literal` text (the format's own, %c) "\n"
// is a line break, in a name it is a '?' like any control byte.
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
        at += shown.bytes;
    }
}

void show_blanks(int count)
{
    for (int i = 0; i < count; ++i) {
        show_text(" ", 1, true);
    }
}

// A code page 437 byte as putch and the echo of cgets show it: one column.
Spot show_byte(int byte)
{
    if (byte >= 32 && byte < 127) {
        char ascii = static_cast<char>(byte);
        return show_char(&ascii, 1, 1);
    }
    const char* glyph = cp437_text(byte, console.charset);
    return show_char(glyph, std::strlen(glyph), 1);
}

// Blanks a typed character where it stands now and leaves the cursor there.
void erase_spot(const Spot& spot)
{
    int row = spot.row - static_cast<int>(console.model.scroll_count() - spot.scroll_mark);
    if (row < 1 || spot.columns == 0) {
        return; // scrolled off the screen, or took no room
    }
    if (row == console.model.row() && spot.col + spot.columns == console.model.col()) {
        send_repeated('\b', spot.columns);
        send_repeated(' ', spot.columns);
        send_repeated('\b', spot.columns);
    } else {
        // Wrapped behind it: backspace cannot climb to the row above.
        send_cursor_to(spot.col, row);
        send_repeated(' ', spot.columns);
        send_cursor_to(spot.col, row);
    }
    console.model.move_to(spot.col, row);
}

// ---- formatting ---------------------------------------------------------

struct Conversion {
    char flags[8];
    int width;
    bool is_left;
    int precision; // -1: none
    char length[3];
    char type;
};

const char* parse_flags(const char* p, Conversion& conv)
{
    std::size_t count = 0;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
        if (*p == '-') {
            conv.is_left = true;
        } else if (count < sizeof conv.flags - 1) {
            conv.flags[count++] = *p;
        }
        ++p;
    }
    conv.flags[count] = '\0';
    return p;
}

const char* parse_number(const char* p, int& value)
{
    value = 0;
    while (*p >= '0' && *p <= '9') {
        if (value < kMaxFieldWidth) {
            value = value * 10 + (*p - '0');
        }
        ++p;
    }
    return p;
}

const char* parse_length(const char* p, Conversion& conv)
{
    std::size_t count = 0;
    while (*p != '\0' && std::strchr("hlzjt", *p) != nullptr && count < 2) {
        conv.length[count++] = *p++;
    }
    conv.length[count] = '\0';
    return p;
}

void show_field(const char* text, std::size_t size, int columns, const Conversion& conv, bool is_literal)
{
    int blanks = pad_columns(conv.width, columns);
    if (!conv.is_left) {
        show_blanks(blanks);
    }
    show_text(text, size, is_literal);
    if (conv.is_left) {
        show_blanks(blanks);
    }
}

template <typename Value>
void show_number(const Conversion& conv, Value value)
{
    char spec[48];
    std::snprintf(spec, sizeof spec, "%%%s%s", conv.flags, conv.is_left ? "-" : "");
    std::size_t used = std::strlen(spec);
    if (conv.width > 0) {
        used += static_cast<std::size_t>(std::snprintf(spec + used, sizeof spec - used, "%d", conv.width));
    }
    if (conv.precision >= 0) {
        used += static_cast<std::size_t>(std::snprintf(spec + used, sizeof spec - used, ".%d", conv.precision));
    }
    std::snprintf(spec + used, sizeof spec - used, "%s%c", conv.length, conv.type);
    char digits[kMaxFieldWidth + 64];
    int length = std::snprintf(digits, sizeof digits, spec, value);
    if (length > 0) {
        std::size_t size = static_cast<std::size_t>(length) < sizeof digits ? static_cast<std::size_t>(length)
                                                                           : sizeof digits - 1;
        show_text(digits, size, true);
    }
}

bool is_length(const Conversion& conv, const char* length) { return std::strcmp(conv.length, length) == 0; }

void show_signed(const Conversion& conv, va_list& args)
{
    if (is_length(conv, "l")) {
        show_number(conv, va_arg(args, long));
    } else if (is_length(conv, "ll")) {
        show_number(conv, va_arg(args, long long));
    } else if (is_length(conv, "j")) {
        show_number(conv, va_arg(args, std::intmax_t));
    } else if (is_length(conv, "z") || is_length(conv, "t")) {
        show_number(conv, va_arg(args, std::ptrdiff_t));
    } else {
        show_number(conv, va_arg(args, int));
    }
}

void show_unsigned(const Conversion& conv, va_list& args)
{
    if (is_length(conv, "l")) {
        show_number(conv, va_arg(args, unsigned long));
    } else if (is_length(conv, "ll")) {
        show_number(conv, va_arg(args, unsigned long long));
    } else if (is_length(conv, "j")) {
        show_number(conv, va_arg(args, std::uintmax_t));
    } else if (is_length(conv, "z") || is_length(conv, "t")) {
        show_number(conv, va_arg(args, std::size_t));
    } else {
        show_number(conv, va_arg(args, unsigned));
    }
}

// Shows one conversion from `p` (behind the '%'); returns where the format
// goes on.
const char* show_conversion(const char* start, const char* p, va_list& args)
{
    Conversion conv{};
    conv.precision = -1;
    p = parse_flags(p, conv);
    if (*p == '*') {
        conv.width = va_arg(args, int);
        if (conv.width < 0) {
            conv.is_left = true;
            conv.width = conv.width < -kMaxFieldWidth ? kMaxFieldWidth : -conv.width;
        }
        conv.width = conv.width > kMaxFieldWidth ? kMaxFieldWidth : conv.width;
        ++p;
    } else {
        p = parse_number(p, conv.width);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            int precision = va_arg(args, int);
            conv.precision = precision < 0 ? -1 : (precision > kMaxFieldWidth ? kMaxFieldWidth : precision);
            ++p;
        } else {
            p = parse_number(p, conv.precision);
        }
    }
    p = parse_length(p, conv);
    conv.type = *p;
    if (conv.type == '\0') {
        show_text(start, static_cast<std::size_t>(p - start), true);
        return p;
    }
    ++p;
    switch (conv.type) {
    case 'd': case 'i':
        show_signed(conv, args);
        break;
    case 'u': case 'o': case 'x': case 'X':
        show_unsigned(conv, args);
        break;
    case 'c': {
        char byte = static_cast<char>(va_arg(args, int));
        show_field(&byte, 1, 1, conv, true);
        break;
    }
    case 's': {
        const char* text = va_arg(args, const char*);
        text = text != nullptr ? text : "(null)";
        show_field(text, std::strlen(text), text_columns(text, console.charset), conv, false);
        break;
    }
    case '%':
        show_text("%", 1, true);
        break;
    default:
        show_text(start, static_cast<std::size_t>(p - start), true);
        break;
    }
    return p;
}

void show_formatted(const char* format, va_list& args)
{
    const char* p = format;
    while (*p != '\0') {
        const char* run = p;
        while (*p != '\0' && *p != '%') {
            ++p;
        }
        show_text(run, static_cast<std::size_t>(p - run), true);
        if (*p == '%') {
            p = show_conversion(p, p + 1, args);
        }
    }
}

// ---- input --------------------------------------------------------------

bool is_white(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// The next PC key code. Without a terminal every byte is a key as it is,
// but a line feed is Enter.
int read_key()
{
    flush_out();
    if (console.io->source() == InputSource::none) {
        for (;;) {
            int byte = console.io->read_key_byte(-1);
            if (byte == kTimedOut) {
                continue;
            }
            if (byte < 0) {
                input_ended();
            }
            return byte == '\n' ? 13 : byte;
        }
    }
    for (;;) {
        if (console.decoder.has_key()) {
            return console.decoder.take_key();
        }
        int byte = console.io->read_key_byte(console.decoder.is_in_sequence() ? kEscapeTimeoutMs : -1);
        if (byte == kTimedOut) {
            console.decoder.feed_timeout();
        } else if (byte < 0) {
            input_ended();
        } else {
            console.decoder.feed(static_cast<unsigned char>(byte));
        }
    }
}

// The next raw byte of the words' stream (sources tty_keys and none);
// kInputEnd when it has ended.
int read_stream_byte()
{
    flush_out();
    for (;;) {
        int byte = console.io->source() == InputSource::none ? console.io->read_key_byte(-1)
                                                             : console.io->read_word_byte();
        if (byte != kTimedOut) {
            return byte;
        }
    }
}

bool is_continuation(int byte) { return byte >= 0x80 && byte <= 0xBF; }

std::size_t utf8_length_by_lead(int byte)
{
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

// A typed character joins the line and is echoed, when it is one the
// screen can show and the line has room for it.
void accept_typed(const char* bytes, std::size_t count, std::size_t limit)
{
    if (console.line_length + count > limit) {
        return;
    }
    ShownChar shown = next_shown_char(bytes, count, console.charset);
    if (shown.bytes != count || (count > 1 && shown.code == U'?')) {
        return;
    }
    sync_size();
    console.spots[console.line_length] = show_char(bytes, count, code_columns(shown.code));
    std::memcpy(console.line + console.line_length, bytes, count);
    console.line_length += count;
}

void erase_last_typed()
{
    if (console.line_length == 0) {
        return;
    }
    std::size_t start = console.line_length - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(console.line[start]))) {
        --start;
    }
    erase_spot(console.spots[start]);
    console.line_length = start;
}

// The program's own line editor, standing in for the terminal's: echo,
// Backspace, Enter as CR LF; at most `limit` bytes.
void edit_line(std::size_t limit)
{
    console.decoder.drop_keys();
    console.line_length = 0;
    console.line_at = 0;
    char pending[4];
    std::size_t pending_count = 0;
    std::size_t pending_need = 0;
    for (;;) {
        int key = read_key();
        if (pending_need > 0) {
            if (is_continuation(key)) {
                pending[pending_count++] = static_cast<char>(key);
                if (pending_count == pending_need) {
                    accept_typed(pending, pending_count, limit);
                    pending_need = 0;
                }
                continue;
            }
            pending_need = 0; // a broken character goes; the key counts alone
        }
        if (key == 13 || key == 10) {
            sync_size();
            send_new_line();
            flush_out();
            return;
        }
        if (key == 0) {
            read_key(); // an extended key is dropped with its scan code
        } else if (key == 8) {
            erase_last_typed();
        } else if (key >= 32 && key < 127) {
            char ascii = static_cast<char>(key);
            accept_typed(&ascii, 1, limit);
        } else if (utf8_length_by_lead(key) > 0) {
            pending[0] = static_cast<char>(key);
            pending_count = 1;
            pending_need = utf8_length_by_lead(key);
        }
    }
}

WordRead word_from_line(char* buf, std::size_t buf_size)
{
    std::size_t limit = buf_size - 1 < kLineMax ? buf_size - 1 : kLineMax;
    for (;;) {
        while (console.line_at < console.line_length && is_white(console.line[console.line_at])) {
            ++console.line_at;
        }
        if (console.line_at < console.line_length) {
            break;
        }
        edit_line(limit);
    }
    std::size_t count = 0;
    bool is_too_long = false;
    while (console.line_at < console.line_length && !is_white(console.line[console.line_at])) {
        if (count < buf_size - 1) {
            buf[count++] = console.line[console.line_at];
        } else {
            is_too_long = true;
        }
        ++console.line_at;
    }
    buf[count] = '\0';
    return is_too_long ? WordRead::too_long : WordRead::ok;
}

// Words straight from the byte stream; the white-space byte that ends a
// word is taken with it.
WordRead word_from_stream(char* buf, std::size_t buf_size)
{
    int byte = read_stream_byte();
    while (byte >= 0 && is_white(byte)) {
        byte = read_stream_byte();
    }
    if (byte < 0) {
        input_ended();
    }
    std::size_t count = 0;
    bool is_too_long = false;
    while (byte >= 0 && !is_white(byte)) {
        if (count < buf_size - 1) {
            buf[count++] = static_cast<char>(byte);
        } else {
            is_too_long = true;
        }
        byte = read_stream_byte();
    }
    buf[count] = '\0';
    return is_too_long ? WordRead::too_long : WordRead::ok;
}

[[noreturn]] void input_ended()
{
    error_line("zeb: input ended");
    exit_program(1);
}

} // namespace

// ---- the contract -------------------------------------------------------

void console_install(ConsoleIo* io)
{
    console.io = io != nullptr ? io : &discard_io;
    console.model = CursorModel{};
    sync_size();
    console.decoder.reset();
    console.charset = console.io->charset();
    console.is_err_on_screen = console.io->is_err_on_screen();
    console.line_length = 0;
    console.line_at = 0;
    console.out_length = 0;
    console.is_out_err = false;
    console.is_tracked = true;
    at_line_start = 1;
}

bool is_cursor_at_line_start() { return at_line_start != 0; }

void exit_program(int status)
{
    sync_size();
    if (console.model.col() != 1) {
        send_new_line();
    }
    flush_out();
    console.io->end_process(status);
    std::abort(); // end_process does not return
}

void cprintf(const char* format, ...)
{
    sync_size();
    va_list args;
    va_start(args, format);
    show_formatted(format, args);
    va_end(args);
    flush_out();
}

void error_line(const char* format, ...)
{
    sync_size();
    flush_out();
    console.is_out_err = true;
    console.is_tracked = console.is_err_on_screen;
    send_new_line();
    va_list args;
    va_start(args, format);
    show_formatted(format, args);
    va_end(args);
    send_new_line();
    flush_out();
    console.is_out_err = false;
    console.is_tracked = true;
}

void clrscr()
{
    sync_size();
    send("\033[2J\033[H");
    console.model.home();
    flush_out();
}

void gotoxy(int col, int row)
{
    sync_size();
    if (console.model.move_to(col, row)) {
        send_cursor_to(col, row);
        flush_out();
    }
}

int wherex()
{
    sync_size();
    return console.model.col();
}

int wherey()
{
    sync_size();
    return console.model.row();
}

ScreenSpot note_cursor()
{
    sync_size();
    return ScreenSpot{console.model.col(), console.model.row(), console.model.scroll_count()};
}

bool goto_spot(const ScreenSpot& spot)
{
    sync_size();
    const unsigned long scrolled = console.model.scroll_count() - spot.scrolls;
    if (scrolled >= static_cast<unsigned long>(spot.row))
        return false;
    const int row = spot.row - static_cast<int>(scrolled);
    if (!console.model.move_to(spot.col, row))
        return false;
    send_cursor_to(spot.col, row);
    flush_out();
    return true;
}

void blank_typed(std::size_t index)
{
    if (index >= kLineMax)
        return;
    sync_size();
    erase_spot(console.spots[index]);
    flush_out();
}

int getch() { return read_key(); }

int getche()
{
    int key = getch();
    putch(key);
    return key;
}

void putch(int c)
{
    sync_size();
    int byte = c & 0xFF;
    switch (byte) {
    case 13:
        send("\r");
        console.model.carriage_return();
        break;
    case 10:
        send("\033D");
        console.model.line_feed();
        break;
    case 8:
        if (console.model.back_space()) {
            send("\b");
        }
        break;
    case 7:
        send("\a");
        break;
    default:
        show_byte(byte);
        break;
    }
    flush_out();
}

char* cgets(char* buf)
{
    int most = static_cast<unsigned char>(buf[0]);
    std::size_t limit = most > 0 ? static_cast<std::size_t>(most - 1) : 0;
    std::size_t count = 0;
    for (;;) {
        int key = read_key();
        if (key == 13) {
            break;
        }
        if (key == 0 && read_key() != 75) {
            continue; // extended keys other than Left arrow are ignored
        }
        if (key == 8 || key == 0) {
            if (count > 0) {
                --count;
                sync_size();
                erase_spot(console.spots[count]);
                flush_out();
            }
        } else if (count < limit) {
            sync_size();
            console.spots[count] = show_byte(key);
            flush_out();
            buf[2 + count] = static_cast<char>(key);
            ++count;
        }
    }
    buf[1] = static_cast<char>(count);
    buf[2 + count] = '\0';
    return buf + 2;
}

WordRead read_word(char* buf, std::size_t buf_size)
{
    if (buf_size < 2) {
        if (buf_size == 1) {
            buf[0] = '\0';
        }
        return WordRead::too_long;
    }
    if (console.io->source() == InputSource::terminal) {
        return word_from_line(buf, buf_size);
    }
    return word_from_stream(buf, buf_size);
}

const char* cp437_glyph(int code) { return cp437_text(code, console.charset); }

} // namespace platform
