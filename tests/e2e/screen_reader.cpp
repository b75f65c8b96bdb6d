/*
 * Feeds terminal output to libvterm and turns the resulting cells back into UTF-8 text. Rows
 * pushed off the top arrive through a callback and are kept in scrolled_, which lines() puts ahead
 * of the live rows. Callers count rows and columns from 1 and libvterm from 0, so row() and cell()
 * subtract one, while cursor0() passes the position on unchanged.
 */
#include "tests/e2e/screen_reader.h"

#include <vterm.h>

#include <cstdint>

namespace e2e {
namespace {

// Expects a real code point, so the wide-character marker must be filtered out first. U+00E9, for
// example, becomes the bytes C3 A9.
std::string utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// A never-written cell holds no character; the right half of a wide
// character holds (uint32_t)-1.
constexpr uint32_t kWideContinuation = 0xFFFFFFFFu;

std::string cells_text(const VTermScreenCell* cells, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const VTermScreenCell& c = cells[i];
        if (c.chars[0] == kWideContinuation)
            continue;
        if (c.chars[0] == 0) {
            text += ' ';
            continue;
        }
        // Combining marks follow their base character in the same cell, and a zero ends the list.
        for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && c.chars[k] != 0; ++k)
            text += utf8(c.chars[k]);
    }
    return text;
}

std::string trim_right(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

} // namespace

ScreenReader::ScreenReader()
{
    vt_ = vterm_new(kScreenRows, kScreenCols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // libvterm keeps the pointer, not a copy, so the table must outlive every reader. One table
    // serves them all because `this` is passed along as the user data.
    static VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.sb_pushline = [](int cols, const VTermScreenCell* cells, void* self) {
            static_cast<ScreenReader*>(self)->scrolled_.push_back(trim_right(cells_text(cells, cols)));
            return 1;
        };
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
}

// This frees the screen too, as it belongs to the terminal.
ScreenReader::~ScreenReader() { vterm_free(vt_); }

void ScreenReader::feed(const char* bytes, std::size_t count) { vterm_input_write(vt_, bytes, count); }

std::string ScreenReader::row(int row) const
{
    if (!screen_)
        return std::string();
    VTermScreenCell cells[kScreenCols];
    for (int col = 0; col < kScreenCols; ++col) {
        // Zeroed first, so a row outside the screen reads as blanks.
        cells[col] = VTermScreenCell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cells[col]);
    }
    return cells_text(cells, kScreenCols);
}

std::string ScreenReader::row_trimmed(int row) const { return trim_right(this->row(row)); }

char32_t ScreenReader::cell(int row, int col) const
{
    if (!screen_)
        return U' ';
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
}

Position ScreenReader::cursor0() const
{
    if (!vt_)
        return {};
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

void ScreenReader::resize(int rows)
{
    vterm_set_size(vt_, rows, kScreenCols);
    // lines() walks the screen by rows_, so it must follow the terminal's size.
    rows_ = rows;
}

std::vector<std::string> ScreenReader::lines() const
{
    std::vector<std::string> all = scrolled_;
    for (int r = 1; screen_ && r <= rows_; ++r)
        all.push_back(row_trimmed(r));
    // When the screen is blank, this also drops blank lines at the end of the scrolled-off part.
    while (!all.empty() && all.back().empty())
        all.pop_back();
    return all;
}

} // namespace e2e
