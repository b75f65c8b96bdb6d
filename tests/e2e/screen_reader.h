// The screen of a 25x80 terminal as libvterm keeps it from the bytes the
// program wrote, with the lines that scrolled off its top.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

struct Position {
    int row = 0;
    int col = 0;
};

class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    void feed(const char* bytes, std::size_t count);
    void resize(int rows); // the width stays 80
    int rows() const { return rows_; }

    // 1-based. A row is its 80 cells as UTF-8, a cell never written counts
    // as a blank; the second column of a wide character adds nothing.
    std::string row(int row) const;
    std::string row_trimmed(int row) const; // without trailing blanks
    // U' ' for an unwritten cell, 0xFFFFFFFF for the right half of a wide one.
    char32_t cell(int row, int col) const;
    Position cursor0() const; // 0-based, as libvterm counts
    // Lines scrolled off the top, then the screen's rows, each without
    // trailing blanks; blank rows at the end are left off.
    std::vector<std::string> lines() const;

private:
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::vector<std::string> scrolled_;
    int rows_ = kScreenRows;
};

} // namespace e2e
