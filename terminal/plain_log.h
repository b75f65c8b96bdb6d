// The plain log that standard output becomes when it is no terminal: no
// escape sequences, "\n" line ends, no breaks inserted at column 80. The
// row that output lands on is held as cells, where cursor moves and
// erasures apply, and is written as text when the output leaves it, so the
// log reads top to bottom as a screen would have shown it. Pure: the text
// goes to the sink it is given.
#pragma once

#include <cstddef>

namespace terminal {

class PlainLog {
public:
    // Cells of one row; the console's cursor wraps there, so a longer row
    // goes on in the next line.
    static constexpr int kColumns = 8192;
    using Sink = void (*)(const char* bytes, std::size_t count);

    // Rows are numbered from the start of the output on (a screen's row plus
    // the rows scrolled off), columns from 1; row 1 is held, empty.
    void reset(Sink sink);

    // A character of `columns` (1 or 2) columns at (col, row).
    void put(unsigned long row, int col, const char* bytes, std::size_t count, int columns);
    // Blanks cells; an erased cell at the end of a row is left out of the
    // log. Nothing happens on a row other than the one held.
    void erase(unsigned long row, int col, int columns);
    // The screen was cleared: the row held is written, and `row` held
    // afresh.
    void restart_at(unsigned long row);
    // Writes everything up to the cursor's row and the row held so far,
    // without its line end: before the program waits for input, so that a
    // reader of the log sees the question, and before another stream's text,
    // which then follows it in order. A written cell that changes later ends
    // that line, and the row is written again whole as a new line.
    void commit(unsigned long cursor_row);
    // The log's end: everything up to the cursor's row, and that row with a
    // line end when it holds anything.
    void finish(unsigned long cursor_row);
    // The bytes finish would write now, whole cells only, at most `size`;
    // the count written to `into`. Changes nothing, for a signal handler.
    std::size_t pending(unsigned long cursor_row, char* into, std::size_t size) const;

private:
    struct Cell {
        char bytes[4];
        unsigned char length; // 0: empty or erased; kRightHalf: of a wide one
    };
    static constexpr unsigned char kRightHalf = 0xFF;
    // What a held cell writes to the log: nothing for the right half of a
    // wide character, a blank for an empty cell, else its bytes.
    struct CellText {
        const char* bytes;
        std::size_t count;
    };
    static CellText text_of(const Cell& cell);

    bool holds_already(int at, const char* bytes, std::size_t count, int columns) const;
    void reopen_if_written(int from, int to);
    void leave_for(unsigned long row);
    void write_held(bool with_line_end);
    void drop_row();
    void clear_cell(int index);
    int shown_end() const; // cells up to the last one that shows
    bool holds_anything() const { return committed_ > 0 || shown_end() > committed_; }

    Sink sink_ = nullptr;
    Cell cells_[kColumns] = {};
    int used_ = 0;      // cells touched since the row was taken
    int committed_ = 0; // cells written out already
    unsigned long row_ = 1;
};

} // namespace terminal
