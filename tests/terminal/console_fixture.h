// The console driven through the fake outside world, on a terminal unless a
// test says otherwise, and a small VT100-like screen to read the result
// from.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/console_io.h"
#include "tests/support/fake_console.h"

namespace terminal::console_test {

using testing_support::FakeConsole;
using testing_support::ProcessEnded;

// A VT100-like screen fed with what the console sent: enough to show where
// characters landed and where the cursor is. Each UTF-8 character takes one
// cell. Anything the console must never send is noted in `faults`.
class Screen {
public:
    // Rows and columns count from 1, as in wherex and wherey, while cells_ counts from 0; hence
    // the - 1 wherever a cell is reached.
    Screen(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows, std::vector<std::string>(cols, " ")) {}

    // Cursor and pending wrap last from one call to the next, but an escape sequence must come
    // whole in one call: an ESC at the end of the bytes is noted as a fault.
    void feed(const std::string& bytes)
    {
        for (std::size_t i = 0; i < bytes.size();) {
            i = feed_at(bytes, i);
        }
    }

    std::string row(int r) const
    {
        std::string text;
        for (const std::string& cell : cells_[r - 1]) {
            text += cell;
        }
        // After this, blanks written at a row's end cannot be told from cells left untouched.
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    }
    int col() const { return col_; }
    int line() const { return row_; }
    std::vector<std::string> faults;

private:
    std::size_t feed_at(const std::string& bytes, std::size_t i)
    {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r') {
            col_ = 1;
            is_wrap_pending_ = false;
        } else if (b == '\n') {
            line_feed();
        } else if (b == '\b') {
            col_ = col_ > 1 ? col_ - 1 : 1;
            is_wrap_pending_ = false;
        } else if (b == '\a') {
        } else if (b == 0x1b) {
            return escape(bytes, i + 1);
        } else if (b < 32 || b == 127 || (b >= 0x80 && b < 0xC0)) {
            // A byte from 0x80 to 0xBF can only continue a UTF-8 character, so where one should
            // begin it is a fault, like a stray control byte.
            faults.push_back("raw byte " + std::to_string(b));
        } else {
            std::size_t end = i + 1;
            while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) {
                ++end;
            }
            put(bytes.substr(i, end - i));
            return end;
        }
        return i + 1;
    }

    std::size_t escape(const std::string& bytes, std::size_t i)
    {
        if (i < bytes.size() && bytes[i] == 'D') {
            line_feed();
            return i + 1;
        }
        if (i >= bytes.size() || bytes[i] != '[') {
            faults.push_back("unknown escape");
            // The byte after the ESC is not consumed, so feed goes on with it as ordinary input.
            return i;
        }
        std::size_t end = i + 1;
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
            ++end;
        }
        std::string params = bytes.substr(i + 1, end - i - 1);
        char final_byte = end < bytes.size() ? bytes[end] : '\0';
        if (final_byte == 'H') {
            int r = 1;
            int c = 1;
            // Missing numbers leave the 1s in place, so a bare ESC [ H goes home. The position
            // must lie on the screen, since put indexes the cells with it.
            std::sscanf(params.c_str(), "%d;%d", &r, &c);
            row_ = r;
            col_ = c;
            is_wrap_pending_ = false;
        } else if (final_byte == 'J' && params == "2") {
            // The cursor stays where it was; going home takes an H of its own.
            for (auto& cells : cells_) {
                cells.assign(cols_, " ");
            }
        } else {
            faults.push_back("unknown CSI " + params + final_byte);
        }
        return end + 1;
    }

    // The wrap is put off: on 80 columns the 80th character leaves the cursor in column 80, and
    // the 81st first moves it to column 1 of the next row. A CR LF in between thus gives one new
    // row, not two.
    void put(const std::string& cell)
    {
        if (is_wrap_pending_) {
            col_ = 1;
            line_feed();
        }
        cells_[row_ - 1][col_ - 1] = cell;
        if (col_ == cols_) {
            is_wrap_pending_ = true;
        } else {
            ++col_;
        }
    }

    void line_feed()
    {
        is_wrap_pending_ = false;
        if (row_ < rows_) {
            ++row_;
            return;
        }
        // In the bottom row the text scrolls instead: the top row is lost, and row_ and col_ stay.
        cells_.erase(cells_.begin());
        cells_.emplace_back(cols_, " ");
    }

    int rows_;
    int cols_;
    std::vector<std::vector<std::string>> cells_;
    int col_ = 1;
    int row_ = 1;
    bool is_wrap_pending_ = false;
};

// The status end_process got, or -1 when `action` returned.
inline int exit_status_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ProcessEnded& ended) {
        return ended.status;
    }
    return -1;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        has_utf8_locale_ = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
        io.source_kind = InputSource::terminal;
        console_install(&io);
    }
    void TearDown() override
    {
        // The console was given a pointer to io, which dies with the fixture, so it is taken back
        // first.
        console_install(nullptr);
        std::setlocale(LC_CTYPE, "C");
    }
    void use(InputSource source)
    {
        io.source_kind = source;
        console_install(&io);
    }
    // The screen after everything sent; the model must agree with it.
    Screen screen()
    {
        // The replay starts on a blank screen at row 1, column 1, so io.out must still hold
        // everything sent; a test that cleared it cannot use this.
        Screen shown(io.rows, io.cols);
        shown.feed(io.out);
        EXPECT_TRUE(shown.faults.empty()) << shown.faults.front();
        EXPECT_EQ(shown.col(), wherex());
        EXPECT_EQ(shown.line(), wherey());
        return shown;
    }
    std::string cgets_line()
    {
        // The first byte gives cgets the room and the second receives the count, so line_ needs 81
        // + 2 = 83 bytes.
        line_[0] = 81;
        return cgets(line_);
    }
    int cgets_count() const { return static_cast<unsigned char>(line_[1]); }

    FakeConsole io;
    bool has_utf8_locale_ = false;
    char line_[83] = {};
};

// What a signal handler would write to end the output now.
inline std::string final_text()
{
    std::size_t length = 0;
    const char* bytes = final_output(&length);
    return std::string(bytes, length);
}

inline std::string digits(int count)
{
    // The digit in column c is (c - 1) % 10, so a row shows where it was broken: 12 gives
    // 012345678901.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('0' + i % 10);
    }
    return text;
}

} // namespace terminal::console_test
