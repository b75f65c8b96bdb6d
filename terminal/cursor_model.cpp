#include "terminal/cursor_model.h"

namespace terminal {

void CursorModel::set_size(int rows, int cols, int most_cols)
{
    width_ = cols < 1 ? 1 : (cols > most_cols ? most_cols : cols);
    height_ = rows < 1 ? 1 : rows;
    if (col_ > width_) {
        col_ = width_;
    }
    if (row_ > height_) {
        // A terminal that loses rows below the cursor pushes the top ones
        // off instead, keeping the cursor on its line: like a scroll.
        scroll_count_ += static_cast<unsigned long>(row_ - height_);
        row_ = height_;
    }
}

bool CursorModel::is_on_screen(int col, int row) const
{
    return col >= 1 && col <= width_ && row >= 1 && row <= height_;
}

void CursorModel::home()
{
    col_ = 1;
    row_ = 1;
}

bool CursorModel::move_to(int col, int row)
{
    if (!is_on_screen(col, row)) {
        return false;
    }
    col_ = col;
    row_ = row;
    return true;
}

CursorModel::Placement CursorModel::put(int columns)
{
    Placement placed{col_, row_, scroll_count_, false, false};
    if (col_ > 1 && col_ + columns - 1 > width_) {
        new_line();
        placed = Placement{col_, row_, scroll_count_, true, false};
    }
    col_ += columns;
    if (col_ > width_) {
        new_line();
        placed.wrap_after = true;
    }
    return placed;
}

void CursorModel::carriage_return() { col_ = 1; }

void CursorModel::line_feed()
{
    if (row_ < height_) {
        ++row_;
    } else {
        ++scroll_count_;
    }
}

void CursorModel::new_line()
{
    carriage_return();
    line_feed();
}

bool CursorModel::back_space()
{
    if (col_ == 1) {
        return false;
    }
    --col_;
    return true;
}

} // namespace terminal
