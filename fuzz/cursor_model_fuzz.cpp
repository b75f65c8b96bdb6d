// The console's cursor model under any sequence of sizes, moves and output,
// on screens of 2 columns and more: the cursor always stands on the screen,
// a character always fits the row it is placed on, and the line the cursor
// is on (its row plus the rows scrolled off) moves only as each operation
// says.
//
// Input: one operation per byte, its arguments in the bytes after it.
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "fuzz/input_bytes.h"
#include "terminal/cursor_model.h"

namespace {

using terminal::CursorModel;

long line_of(const CursorModel& m) { return static_cast<long>(m.scroll_count()) + m.row(); }

void check_on_screen(const CursorModel& m)
{
    FUZZ_CHECK(m.width() >= 2 && m.width() <= terminal::kScreenColumns);
    FUZZ_CHECK(m.height() >= 1);
    FUZZ_CHECK(m.col() >= 1 && m.col() <= m.width());
    FUZZ_CHECK(m.row() >= 1 && m.row() <= m.height());
    FUZZ_CHECK(m.is_on_screen(m.col(), m.row()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputBytes in(data, size);
    CursorModel m;
    check_on_screen(m);
    while (!in.empty()) {
        const int op = in.next() % 9;
        const int col = m.col();
        const int row = m.row();
        const long line = line_of(m);
        const unsigned long scrolled = m.scroll_count();
        switch (op) {
        case 0: { // the terminal was resized
            const int rows = 1 + in.next() % 64 + (in.next() & 1) * 200;
            const int cols = 2 + in.next() % 120;
            m.set_size(rows, cols);
            FUZZ_CHECK(m.height() == rows);
            FUZZ_CHECK(m.width() == (cols < terminal::kScreenColumns ? cols : terminal::kScreenColumns));
            FUZZ_CHECK(line_of(m) == line); // the cursor keeps its line
            FUZZ_CHECK(m.col() == (col < m.width() ? col : m.width()));
            break;
        }
        case 1: { // a character of 0, 1 or 2 columns
            const int columns = in.next() % 3;
            const CursorModel::Placement p = m.put(columns);
            FUZZ_CHECK(m.is_on_screen(p.col, p.row));
            FUZZ_CHECK(p.col + columns - 1 <= m.width()); // it fits its row
            FUZZ_CHECK(p.scroll_mark <= m.scroll_count());
            // Where it stands now, counted in today's rows.
            const long placed_line = static_cast<long>(p.scroll_mark) + p.row;
            FUZZ_CHECK(placed_line == line + (p.wrap_before ? 1 : 0));
            if (p.wrap_before)
                FUZZ_CHECK(p.col == 1 && col > 1);
            else
                FUZZ_CHECK(p.col == col);
            if (p.wrap_after) {
                FUZZ_CHECK(p.col + columns - 1 == m.width());
                FUZZ_CHECK(m.col() == 1 && line_of(m) == placed_line + 1);
            } else {
                FUZZ_CHECK(m.col() == p.col + columns && line_of(m) == placed_line);
            }
            break;
        }
        case 2: { // a move, on or off the screen
            const int to_col = in.next() % 90 - 2;
            const int to_row = in.next() % 70 - 2;
            const bool on = to_col >= 1 && to_col <= m.width() && to_row >= 1 && to_row <= m.height();
            FUZZ_CHECK(m.move_to(to_col, to_row) == on);
            FUZZ_CHECK(on ? (m.col() == to_col && m.row() == to_row) : (m.col() == col && m.row() == row));
            break;
        }
        case 3:
            m.home();
            FUZZ_CHECK(m.col() == 1 && m.row() == 1);
            break;
        case 4:
            m.carriage_return();
            FUZZ_CHECK(m.col() == 1 && line_of(m) == line);
            break;
        case 5:
            m.line_feed();
            FUZZ_CHECK(m.col() == col && line_of(m) == line + 1);
            FUZZ_CHECK(m.scroll_count() == scrolled + (row == m.height() ? 1 : 0));
            break;
        case 6:
            m.new_line();
            FUZZ_CHECK(m.col() == 1 && line_of(m) == line + 1);
            break;
        case 7:
            FUZZ_CHECK(m.back_space() == (col > 1));
            FUZZ_CHECK(m.col() == (col > 1 ? col - 1 : 1) && line_of(m) == line);
            break;
        default: { // a run of one-column characters, as a long line
            const int count = in.next();
            for (int i = 0; i < count; ++i) {
                const CursorModel::Placement p = m.put(1);
                FUZZ_CHECK(m.is_on_screen(p.col, p.row));
            }
            break;
        }
        }
        FUZZ_CHECK(m.scroll_count() >= scrolled);
        check_on_screen(m);
    }
    return 0;
}
