// The word reader of the source specifications, with the line editor under
// it on a terminal and straight from the byte stream without one. On any
// bytes: a word holds no line end and fits its buffer, the cursor stays
// on the screen, and the terminal gets only printable text, UTF-8, CR, LF,
// backspace, bell and complete cursor-move sequences. On plain typing (ASCII,
// spaces, quotes and backslashes, Enter, Backspace) the words are those of a
// plain reference editor.
//
// Input: rows, columns, buffer size, the source, then the keys typed.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/sent_bytes.h"
#include "terminal/console.h"
#include "terminal/console_io.h"
#include "terminal/cursor_model.h"
#include "terminal/line_editor.h"

namespace {

using terminal::ConsoleIo;
using terminal::InputSource;

struct Ended {};

class TypedIo final : public ConsoleIo {
public:
    TypedIo(const std::uint8_t* keys, std::size_t count, InputSource kind, int rows, int cols)
        : keys_(keys), count_(count), kind_(kind), rows_(rows), cols_(cols)
    {
    }
    InputSource source() const override { return kind_; }
    int read_key_byte(int) override { return at_ < count_ ? keys_[at_++] : terminal::kInputEnd; }
    void write_out(const char* bytes, std::size_t count) override { out.append(bytes, count); }
    void write_err(const char* bytes, std::size_t count) override { out.append(bytes, count); }
    int screen_rows() override { return rows_; }
    int screen_cols() override { return cols_; }
    [[noreturn]] void end_process(int) override { throw Ended{}; }

    std::string out;

private:
    const std::uint8_t* keys_;
    std::size_t count_;
    std::size_t at_ = 0;
    InputSource kind_;
    int rows_;
    int cols_;
};

bool is_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct Word {
    std::string text;
    bool too_long;
    bool operator==(const Word& o) const { return text == o.text && too_long == o.too_long; }
};

bool is_line_end(unsigned char c) { return c == '\n' || c == '\r'; }

// The words of `text` as a reader of the written rules takes them: white
// space between words; within one a backslash takes the next byte as it is
// and double quotes hold white space; a line end ends the word whatever is
// open. Each word cut to `room` bytes.
std::vector<Word> split_words(const std::string& text, std::size_t room)
{
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_white(static_cast<unsigned char>(text[i])))
            ++i;
        if (i == text.size())
            break;
        std::string word;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (is_line_end(c) || (is_white(c) && !quoted))
                break;
            if (c == '"') {
                quoted = !quoted;
            } else if (c != '\\') {
                word += static_cast<char>(c);
            } else if (i + 1 < text.size() && !is_line_end(static_cast<unsigned char>(text[i + 1]))) {
                word += text[++i];
            }
        }
        ++i; // the byte that ended the word goes with it
        words.push_back(Word{word.substr(0, room), word.size() > room});
    }
    return words;
}

// The lines a plain editor gives for typing of ASCII, Enter (CR or LF) and
// Backspace (DEL or BS), each line at most `limit` bytes; an unfinished
// last line is never read.
std::string typed_lines(const std::uint8_t* keys, std::size_t count, std::size_t limit)
{
    std::string done;
    std::string line;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = keys[i];
        if (c == '\r' || c == '\n') {
            done += line + "\n";
            line.clear();
        } else if (c == 0x7f || c == 0x08) {
            if (!line.empty())
                line.pop_back();
        } else if (line.size() < limit) {
            line += static_cast<char>(c);
        }
    }
    return done;
}

bool is_plain_typing(const std::uint8_t* keys, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = keys[i];
        if (!(c >= 0x20 && c < 0x7f) && c != '\r' && c != '\n' && c != 0x7f && c != 0x08)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int rows = 1 + data[0] % 40;
    const int cols = 2 + data[1] % 100;
    const int width = cols < terminal::kScreenColumns ? cols : terminal::kScreenColumns; // as the console uses it
    const std::size_t buf_size = 2 + data[2] % 120;
    const InputSource kind = data[3] % 2 == 0 ? InputSource::terminal : InputSource::stream;
    const std::uint8_t* keys = data + 4;
    const std::size_t key_count = size - 4;

    TypedIo io(keys, key_count, kind, rows, cols);
    terminal::console_install(&io);
    std::vector<Word> words;
    std::vector<char> buf(buf_size);
    try {
        for (;;) {
            const terminal::WordRead read = terminal::read_word(buf.data(), buf.size());
            const std::string word(buf.data());
            // A NUL read from a stream ends the word's text early, and
            // empty quotes make an empty word.
            FUZZ_CHECK(word.size() < buf_size);
            for (char c : word)
                FUZZ_CHECK(!is_line_end(static_cast<unsigned char>(c)));
            words.push_back(Word{word, read == terminal::WordRead::too_long});
            FUZZ_CHECK(terminal::wherex() >= 1 && terminal::wherex() <= width);
            FUZZ_CHECK(terminal::wherey() >= 1 && terminal::wherey() <= rows);
        }
    } catch (const Ended&) {
    }
    terminal::console_install(nullptr);
    fuzz::check_sent(io.out);

    const std::string stream(reinterpret_cast<const char*>(keys), key_count);
    if (kind == InputSource::stream && stream.find('\0') == std::string::npos) {
        // A byte a key: the words are the stream's, Enter and all.
        FUZZ_CHECK(words == split_words(stream, buf_size - 1));
    } else if (kind == InputSource::terminal && is_plain_typing(keys, key_count)) {
        const std::size_t limit = buf_size - 1 < terminal::core::kLineMax ? buf_size - 1 : terminal::core::kLineMax;
        FUZZ_CHECK(words == split_words(typed_lines(keys, key_count, limit), buf_size - 1));
    }
    return 0;
}
