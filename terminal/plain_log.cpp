/*
 * Turns positioned console output into plain text by keeping one row of cells and sending it to a
 * sink. put and erase change the cells; a move to another row, commit and finish write them
 * through write_held. Cells below committed_ have already gone out, so a change there first ends
 * that line and sets committed_ back to 0, and the whole row goes out again later. Cells from
 * used_ on stay zero, and committed_ does not exceed used_. Until reset supplies a sink, written
 * text is dropped.
 */
#include "terminal/plain_log.h"

#include <cstring>

namespace terminal {

namespace {

// Collects the bytes of one write so the sink gets them in few calls.
class Batch {
public:
    explicit Batch(PlainLog::Sink sink) : sink_(sink) {}
    ~Batch() { flush(); }
    // The destructor flushes, so a copy would send the same bytes twice.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // One piece must fit in the 512-byte buffer, because a flush makes room but a piece is not
    // split; the callers here add at most the 4 bytes of a cell.
    void add(const char* bytes, std::size_t count)
    {
        if (length_ + count > sizeof buffer_) {
            flush();
        }
        std::memcpy(buffer_ + length_, bytes, count);
        length_ += count;
    }
    void flush()
    {
        if (length_ > 0 && sink_ != nullptr) {
            sink_(buffer_, length_);
        }
        length_ = 0;
    }

private:
    PlainLog::Sink sink_;
    char buffer_[512] = {};
    std::size_t length_ = 0;
};

} // namespace

void PlainLog::reset(Sink sink)
{
    sink_ = sink;
    std::memset(cells_, 0, sizeof cells_);
    used_ = 0;
    committed_ = 0;
    row_ = 1;
}

void PlainLog::put(unsigned long row, int col, const char* bytes, std::size_t count, int columns)
{
    // The row changes even when the character itself is then refused below.
    if (row != row_) {
        leave_for(row);
    }
    const int at = col - 1;
    if (at < 0 || columns < 1 || columns > 2 || at + columns > kColumns || count == 0 ||
        count > sizeof cells_[0].bytes) {
        return; // no cell can hold it
    }
    // Redrawing the same text must not count as a change: over a committed cell it would end the
    // line and write the row twice.
    if (holds_already(at, bytes, count, columns)) {
        return;
    }
    reopen_if_written(at, at + columns);
    for (int i = at; i < at + columns; ++i) {
        clear_cell(i);
    }
    std::memcpy(cells_[at].bytes, bytes, count);
    cells_[at].length = static_cast<unsigned char>(count);
    if (columns == 2) {
        cells_[at + 1].length = kRightHalf;
    }
    if (at + columns > used_) {
        used_ = at + columns;
    }
}

void PlainLog::erase(unsigned long row, int col, int columns)
{
    if (row != row_) {
        return;
    }
    const int from = col - 1 > 0 ? col - 1 : 0;
    // Cells from used_ on are blank anyway: with used_ at 6, erasing 5 cells at column 3 covers
    // indexes 2 to 5.
    const int to = col - 1 + columns < used_ ? col - 1 + columns : used_;
    for (int i = from; i < to; ++i) {
        if (cells_[i].length != 0) {
            reopen_if_written(i, to); // a blank that stays blank changes nothing
            break;
        }
    }
    for (int i = from; i < to; ++i) {
        clear_cell(i);
    }
}

void PlainLog::restart_at(unsigned long row)
{
    // An empty row is dropped without even a line end, so clearing an untouched screen adds no
    // blank line.
    if (holds_anything()) {
        write_held(true);
    } else {
        drop_row();
    }
    row_ = row;
}

void PlainLog::commit(unsigned long cursor_row)
{
    if (cursor_row > row_) {
        leave_for(cursor_row);
    }
    write_held(false);
}

void PlainLog::finish(unsigned long cursor_row)
{
    if (cursor_row > row_) {
        leave_for(cursor_row);
    }
    if (holds_anything()) {
        write_held(true);
    }
}

std::size_t PlainLog::pending(unsigned long cursor_row, char* into, std::size_t size) const
{
    if (size == 0) {
        return 0;
    }
    const bool is_leaving = cursor_row > row_;
    if (!is_leaving && !holds_anything()) {
        return 0;
    }
    std::size_t length = 0;
    const int end = shown_end();
    for (int i = committed_; i < end; ++i) {
        const CellText text = text_of(cells_[i]);
        // The comparison keeps one byte back for the line end: with size 4, three one-byte cells
        // fit, then the "\n".
        if (length + text.count >= size) {
            break; // the line end still fits
        }
        std::memcpy(into + length, text.bytes, text.count);
        length += text.count;
    }
    into[length++] = '\n';
    for (unsigned long r = row_ + 1; is_leaving && r < cursor_row && length < size; ++r) {
        into[length++] = '\n';
    }
    return length;
}

PlainLog::CellText PlainLog::text_of(const Cell& cell)
{
    if (cell.length == kRightHalf) {
        return CellText{"", 0};
    }
    if (cell.length == 0) {
        return CellText{" ", 1};
    }
    return CellText{cell.bytes, cell.length};
}

void PlainLog::leave_for(unsigned long row)
{
    if (row > row_) {
        write_held(true);
        Batch batch(sink_);
        // write_held has already ended the held row, so going from row 1 to row 4 adds two line
        // ends here, for rows 2 and 3.
        for (unsigned long r = row_ + 1; r < row; ++r) {
            batch.add("\n", 1); // rows the output passed without a mark
        }
    } else {
        restart_at(row); // the log cannot go back: the row starts afresh
    }
    row_ = row;
}

void PlainLog::write_held(bool with_line_end)
{
    const int end = shown_end();
    {
        // The inner block makes the batch reach the sink before the row is dropped or marked as
        // committed.
        Batch batch(sink_);
        for (int i = committed_; i < end; ++i) {
            const CellText text = text_of(cells_[i]);
            batch.add(text.bytes, text.count);
        }
        if (with_line_end) {
            batch.add("\n", 1);
        }
    }
    if (with_line_end) {
        drop_row();
    } else {
        committed_ = end;
    }
}

bool PlainLog::holds_already(int at, const char* bytes, std::size_t count, int columns) const
{
    const Cell& cell = cells_[at];
    if (at >= used_ || cell.length != count || std::memcmp(cell.bytes, bytes, count) != 0) {
        return false;
    }
    const bool is_wide = at + 1 < used_ && cells_[at + 1].length == kRightHalf;
    return is_wide == (columns == 2);
}

// What is written out can no longer change there: the line so far ends, and
// the row is held whole again, to be written once more as a line of its own.
void PlainLog::reopen_if_written(int from, int to)
{
    // The left half of a wide character is touched with its right half.
    if (from > 0 && cells_[from].length == kRightHalf) {
        --from;
    }
    if (from >= committed_ || from >= to) {
        return;
    }
    // With "AB" committed, putting "C" at column 2 ends that line here, and the next write sends
    // "AC".
    Batch batch(sink_);
    batch.add("\n", 1);
    committed_ = 0;
}

void PlainLog::drop_row()
{
    std::memset(cells_, 0, sizeof(Cell) * static_cast<std::size_t>(used_));
    used_ = 0;
    committed_ = 0;
}

// A wide character loses both halves when either is written over or erased.
void PlainLog::clear_cell(int index)
{
    Cell& cell = cells_[index];
    if (cell.length == kRightHalf && index > 0) {
        cells_[index - 1].length = 0;
    } else if (cell.length != 0 && index + 1 < kColumns && cells_[index + 1].length == kRightHalf) {
        cells_[index + 1].length = 0;
    }
    cell.length = 0;
}

int PlainLog::shown_end() const
{
    // Empty cells at the end are passed over, while gaps between characters lie below the result
    // and come out as blanks.
    for (int i = used_ - 1; i >= committed_; --i) {
        if (cells_[i].length != 0) {
            return i + 1;
        }
    }
    return committed_;
}

} // namespace terminal
