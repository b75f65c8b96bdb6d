/*
 * Checks the arithmetic that tracks where a terminal's cursor stands, with no terminal involved.
 * Each test gives a CursorModel a size, puts the cursor somewhere with move_to, applies one or
 * more moves and reads back col, row and scroll_count. The size has to come first, since both the
 * wrap and the range that move_to accepts depend on it. The scroll count only grows in these
 * tests, which lets a row noted earlier be found again after the screen has moved.
 */
#include "terminal/cursor_model.h"

#include <gtest/gtest.h>

#include <ostream>

namespace terminal {
namespace {

// The digit in put1, put2 and put0 is the width in columns passed to put.
enum class Op { put1, put2, put0, carriage_return, line_feed, new_line, back_space };

struct MoveCase {
    const char* what;
    int start_col;
    int start_row;
    Op op;
    int col;  // after
    int row;
    // Total for the model, which is new in each case, so it equals the scrolls of the one move.
    unsigned long scrolls;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

class CursorMoves : public ::testing::TestWithParam<MoveCase> {};

// On a 25-row, 80-column screen.
TEST_P(CursorMoves, EndWhereATerminalWould)
{
    const MoveCase& c = GetParam();
    CursorModel model;
    model.set_size(25, 80);
    ASSERT_TRUE(model.move_to(c.start_col, c.start_row));
    // There is no default, so a compiler that warns about unhandled enumerators will point here
    // when Op grows.
    switch (c.op) {
    case Op::put1: model.put(1); break;
    case Op::put2: model.put(2); break;
    case Op::put0: model.put(0); break;
    case Op::carriage_return: model.carriage_return(); break;
    case Op::line_feed: model.line_feed(); break;
    case Op::new_line: model.new_line(); break;
    case Op::back_space: model.back_space(); break;
    }
    EXPECT_EQ(model.col(), c.col) << c.what;
    EXPECT_EQ(model.row(), c.row) << c.what;
    EXPECT_EQ(model.scroll_count(), c.scrolls) << c.what;
}

// A wrap happens as soon as the last column is filled, not when the next character comes: one
// column at 80 ends at column 1 of the next row. Two columns at 79 just fit and wrap after; at 80
// they do not fit, so the wrap comes first and they fill columns 1 and 2, leaving the cursor in 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, CursorMoves,
    ::testing::Values(
        MoveCase{"a character moves right", 1, 1, Op::put1, 2, 1, 0},
        MoveCase{"the 79th column is not the last", 79, 1, Op::put1, 80, 1, 0},
        MoveCase{"the last column wraps", 80, 1, Op::put1, 1, 2, 0},
        MoveCase{"the last column of the bottom row scrolls", 80, 25, Op::put1, 1, 25, 1},
        MoveCase{"a wide character filling the row wraps after", 79, 1, Op::put2, 1, 2, 0},
        MoveCase{"a wide character in the last column wraps first", 80, 1, Op::put2, 3, 2, 0},
        MoveCase{"a wide character at the bottom scrolls first", 80, 25, Op::put2, 3, 25, 1},
        MoveCase{"a zero-width character stays", 80, 1, Op::put0, 80, 1, 0},
        MoveCase{"carriage return", 40, 5, Op::carriage_return, 1, 5, 0},
        MoveCase{"line feed keeps the column", 40, 5, Op::line_feed, 40, 6, 0},
        MoveCase{"line feed at the bottom scrolls", 40, 25, Op::line_feed, 40, 25, 1},
        MoveCase{"new line", 40, 5, Op::new_line, 1, 6, 0},
        MoveCase{"new line at the bottom scrolls", 40, 25, Op::new_line, 1, 25, 1},
        MoveCase{"backspace", 40, 5, Op::back_space, 39, 5, 0},
        MoveCase{"backspace stops at column 1", 1, 5, Op::back_space, 1, 5, 0}));

TEST(CursorModel, PlacementTellsWhereTheCharacterStandsAndWhichWrapsToSend)
{
    CursorModel model;
    model.set_size(25, 80);
    model.move_to(80, 25);
    // Only one column is left, so the wrap comes first and scrolls; the character then stands at
    // column 1 of row 25 with one scroll already counted.
    CursorModel::Placement wide = model.put(2);
    EXPECT_TRUE(wide.wrap_before);
    EXPECT_FALSE(wide.wrap_after);
    EXPECT_EQ(wide.col, 1);
    EXPECT_EQ(wide.row, 25);
    EXPECT_EQ(wide.scroll_mark, 1u); // its row counts after the scroll

    model.move_to(80, 25);
    CursorModel::Placement last = model.put(1);
    EXPECT_FALSE(last.wrap_before);
    EXPECT_TRUE(last.wrap_after);
    EXPECT_EQ(last.col, 80);
    EXPECT_EQ(last.scroll_mark, 1u); // its row counts before the scroll
    // The mark is 1 and the count is now 2, so this character has moved up by 2 - 1 = 1 row, from
    // 25 to 24.
    EXPECT_EQ(model.scroll_count(), 2u);
}

TEST(CursorModel, WidthIsAtMost80AndFollowsANarrowTerminal)
{
    CursorModel model;
    // The wrap stays at column 80 on a 132-column terminal, while the height is taken as given.
    model.set_size(30, 132);
    EXPECT_EQ(model.width(), 80);
    EXPECT_EQ(model.height(), 30);
    model.move_to(80, 1);
    model.put(1);
    EXPECT_EQ(model.col(), 1);
    EXPECT_EQ(model.row(), 2);

    model.set_size(30, 60);
    model.move_to(60, 1);
    model.put(1);
    EXPECT_EQ(model.col(), 1);
    EXPECT_EQ(model.row(), 2);
}

TEST(CursorModel, ShrinkingKeepsTheCursorOnTheScreen)
{
    CursorModel model;
    model.set_size(25, 80);
    model.move_to(70, 25);
    // Both coordinates are pulled in to the new edge: column 70 to 60, row 25 to 24.
    model.set_size(24, 60);
    EXPECT_EQ(model.col(), 60);
    EXPECT_EQ(model.row(), 24);
}

// Rows lost below the cursor push the top ones off, as terminals do, so a
// row noted earlier moves up with its text.
TEST(CursorModel, LosingRowsBelowTheCursorCountsAsAScroll)
{
    CursorModel model;
    model.set_size(25, 80);
    model.move_to(1, 25);
    const unsigned long before = model.scroll_count();
    model.set_size(20, 80);
    // The count rises by as much as the cursor's row exceeds the new height: 25 - 20 = 5. In the
    // second step row 10 still fits in 15 rows, so it adds nothing.
    EXPECT_EQ(model.scroll_count() - before, 5u);
    model.move_to(1, 10);
    model.set_size(15, 80);
    EXPECT_EQ(model.scroll_count() - before, 5u) << "no row was lost below the cursor";
}

struct PositionCase {
    int col;
    int row;
    bool is_on_screen;
};

class Positions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Positions, OffScreenMovesAreRefused)
{
    CursorModel model;
    model.set_size(25, 80);
    // No case aims at (7,9), so an unchanged position proves the refusal. A move with one bad
    // coordinate must leave both alone.
    model.move_to(7, 9);
    const PositionCase& c = GetParam();
    EXPECT_EQ(model.move_to(c.col, c.row), c.is_on_screen);
    EXPECT_EQ(model.col(), c.is_on_screen ? c.col : 7);
    EXPECT_EQ(model.row(), c.is_on_screen ? c.row : 9);
}

INSTANTIATE_TEST_SUITE_P(Cases, Positions,
                         ::testing::Values(PositionCase{1, 1, true}, PositionCase{80, 25, true},
                                           PositionCase{0, 1, false}, PositionCase{81, 1, false},
                                           PositionCase{1, 0, false}, PositionCase{1, 26, false},
                                           PositionCase{-3, -3, false}));

} // namespace
} // namespace terminal
