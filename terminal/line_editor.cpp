#include "terminal/line_editor.h"

#include <cstring>

#include "terminal/console_io.h"
#include "terminal/display_text.h"
#include "terminal/word_scanner.h"

namespace terminal {

namespace {

using core::console;
using core::kLineMax;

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

// The bytes of a word, as many as its buffer holds.
class WordOut {
public:
    WordOut(char* buf, std::size_t buf_size) : buf_(buf), room_(buf_size - 1) {}
    void add(char byte)
    {
        if (count_ < room_) {
            buf_[count_++] = byte;
        } else {
            is_too_long_ = true;
        }
    }
    WordRead finish()
    {
        buf_[count_] = '\0';
        return is_too_long_ ? WordRead::too_long : WordRead::ok;
    }

private:
    char* buf_;
    std::size_t room_;
    std::size_t count_ = 0;
    bool is_too_long_ = false;
};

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
    WordScanner scanner;
    WordOut out(buf, buf_size);
    while (console.line_at < console.line_length) {
        const char byte = console.line[console.line_at++];
        const WordScanner::Step step = scanner.feed(static_cast<unsigned char>(byte));
        if (step == WordScanner::Step::end) {
            break;
        }
        if (step == WordScanner::Step::take) {
            out.add(byte);
        }
    }
    return out.finish();
}

// A stream's word reaches no screen, but a plain log shows it behind its
// prompt as it was typed, Enter and all, as the line editor would have.
void log_typed_word(bool is_line_ended)
{
    if (!console.is_log) {
        return;
    }
    core::sync_size();
    core::show_text(console.line, console.line_length, false);
    if (is_line_ended) {
        core::send_new_line();
    }
    core::flush_out();
}

// Words straight from the byte stream; the white-space byte that ends a
// word is taken with it.
WordRead word_from_stream(char* buf, std::size_t buf_size)
{
    WordScanner scanner;
    WordOut out(buf, buf_size);
    console.line_length = 0; // the word as typed
    bool is_started = false;
    int byte = core::read_stream_byte();
    for (; byte >= 0; byte = core::read_stream_byte()) {
        const WordScanner::Step step = scanner.feed(byte);
        if (step == WordScanner::Step::skip) {
            continue;
        }
        is_started = true;
        if (step == WordScanner::Step::end) {
            break;
        }
        if (console.line_length < kLineMax) {
            console.line[console.line_length++] = static_cast<char>(byte);
        }
        if (step == WordScanner::Step::take) {
            out.add(static_cast<char>(byte));
        }
    }
    if (!is_started) {
        core::input_ended();
    }
    const WordRead read = out.finish();
    log_typed_word(is_line_end(byte));
    return read;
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
