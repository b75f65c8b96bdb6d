// The console's own model of where the terminal's cursor stands, kept from
// what the console sends; wherex and wherey answer from it. Pure.
#pragma once

namespace terminal {

constexpr int kScreenColumns = 80;

class CursorModel {
public:
    // Width min(most_cols, cols), height rows (each at least 1); the cursor
    // is kept on the screen.
    void set_size(int rows, int cols, int most_cols = kScreenColumns);
    int width() const { return width_; }
    int height() const { return height_; }
    int col() const { return col_; } // 1-based
    int row() const { return row_; }
    // Rows scrolled off so far: a row noted earlier now stands that many
    // rows higher.
    unsigned long scroll_count() const { return scroll_count_; }

    bool is_on_screen(int col, int row) const;
    void home();
    bool move_to(int col, int row); // false, cursor unchanged, when off screen

    // Where a printable character of `columns` columns went. The console
    // sends CR LF itself before it when wrap_before (a wide character that
    // does not fit the row) and after it when wrap_after (it filled the row).
    struct Placement {
        int col;
        int row;
        unsigned long scroll_mark; // scroll_count() that `row` refers to
        bool wrap_before;
        bool wrap_after;
    };
    Placement put(int columns);

    void carriage_return();
    void line_feed(); // one row down, same column; scrolls at the bottom
    void new_line();  // carriage return and line feed
    bool back_space(); // false, cursor unchanged, in column 1

private:
    int width_ = kScreenColumns;
    int height_ = 25;
    int col_ = 1;
    int row_ = 1;
    unsigned long scroll_count_ = 0;
};

} // namespace terminal
