#include "terminal/line_editor.h"

#include <cstring>

#include "terminal/console_io.h"
#include "terminal/display_text.h"

namespace terminal {

namespace {

using core::console;
using core::kLineMax;

bool is_white(int byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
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
    core::sync_size();
    console.spots[console.line_length] = core::show_char(bytes, count, code_columns(shown.code));
    std::memcpy(console.line + console.line_length, bytes, count);
    console.line_length += count;
}

void erase_last_typed()
{
    if (console.line_length == 0) {
        return;
    }
    std::size_t start = console.line_length - 1;
    while (start > 0 && is_utf8_continuation(static_cast<unsigned char>(console.line[start]))) {
        --start;
    }
    core::erase_spot(console.spots[start]);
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
        int key = core::read_key(); // 0..255: a byte, or 0 and a scan code
        if (pending_need > 0) {
            if (is_utf8_continuation(static_cast<unsigned char>(key))) {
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
            core::sync_size();
            core::send_new_line();
            core::flush_out();
            return;
        }
        if (key == 0) {
            core::read_key(); // an extended key is dropped with its scan code
        } else if (key == 8) {
            erase_last_typed();
        } else if (key >= 32 && key < 127) {
            char ascii = static_cast<char>(key);
            accept_typed(&ascii, 1, limit);
        } else if (utf8_length_by_lead(static_cast<unsigned char>(key)) > 0) {
            pending[0] = static_cast<char>(key);
            pending_count = 1;
            pending_need = utf8_length_by_lead(static_cast<unsigned char>(key));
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
    int byte = core::read_stream_byte();
    while (byte >= 0 && is_white(byte)) {
        byte = core::read_stream_byte();
    }
    if (byte < 0) {
        core::input_ended();
    }
    std::size_t count = 0;
    bool is_too_long = false;
    while (byte >= 0 && !is_white(byte)) {
        if (count < buf_size - 1) {
            buf[count++] = static_cast<char>(byte);
        } else {
            is_too_long = true;
        }
        byte = core::read_stream_byte();
    }
    buf[count] = '\0';
    return is_too_long ? WordRead::too_long : WordRead::ok;
}

} // namespace

char* cgets(char* buf)
{
    int most = static_cast<unsigned char>(buf[0]);
    std::size_t limit = most > 0 ? static_cast<std::size_t>(most - 1) : 0;
    std::size_t count = 0;
    for (;;) {
        int key = core::read_key();
        if (key == 13) {
            break;
        }
        if (key == 0 && core::read_key() != 75) {
            continue; // extended keys other than Left arrow are ignored
        }
        if (key == 8 || key == 0) {
            if (count > 0) {
                --count;
                core::sync_size();
                core::erase_spot(console.spots[count]);
                core::flush_out();
            }
        } else if (count < limit) {
            core::sync_size();
            console.spots[count] = core::show_byte(key);
            core::flush_out();
            buf[2 + count] = static_cast<char>(key);
            ++count;
        }
    }
    buf[1] = static_cast<char>(count);
    buf[2 + count] = '\0';
    return buf + 2;
}

void blank_typed(std::size_t index)
{
    if (index >= kLineMax)
        return;
    core::sync_size();
    core::erase_spot(console.spots[index]);
    core::flush_out();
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

} // namespace terminal
