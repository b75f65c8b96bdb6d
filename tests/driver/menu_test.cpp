#include <string>

#include <gtest/gtest.h>

#include "driver/main_driver.h"
#include "driver/menu.h"
#include "tests/terminal/console_fixture.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"

namespace {

using terminal::console_test::Screen;
using testing_support::FakeConsole;
using testing_support::files_of_units;

// On 64 columns the prompt's 63 characters leave the echo of a key the
// row's last column, and the cursor wraps to the next row behind it.
TEST(Menu, EchoFillingTheRowIsErasedAtThePromptsEnd)
{
    model::RunState& rs = files_of_units({1}, 7);
    FakeConsole console("qe");
    console.cols = 64;
    driver::rebuild(rs);
    EXPECT_EQ(driver::menu(rs), driver::MenuExit::end);
    ASSERT_EQ(console.cursor_at_key.size(), 2u);
    EXPECT_EQ(console.cursor_at_key[0].first, 64);
    EXPECT_EQ(console.cursor_at_key[1], console.cursor_at_key[0]);
    Screen shown(console.rows, console.cols);
    shown.feed(console.out);
    EXPECT_TRUE(shown.faults.empty());
    const std::string prompt_row = shown.row(console.cursor_at_key[0].second);
    ASSERT_EQ(prompt_row.size(), 64u);
    EXPECT_EQ(prompt_row.substr(49), "respectively: e");
}

} // namespace
