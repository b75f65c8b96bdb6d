// The key watch of work that reads no keys, through the console on the
// fake outside world: a pause in the keys stands for the moment when no
// more bytes have come yet.
#include "terminal/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/terminal/console_fixture.h"

namespace terminal::console_test {
namespace {

std::vector<int> keys_read(int count)
{
    std::vector<int> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(getch());
    return keys;
}

TEST_F(ConsoleTest, WatchTakesTheKeyAfterItsStartAndKeepsThoseTypedBefore)
{
    io.type("ab");
    io.pause();
    io.type("x");
    io.pause();
    io.type("c");
    start_key_watch();
    EXPECT_TRUE(take_watched_key());
    EXPECT_EQ(keys_read(3), (std::vector<int>{'a', 'b', 'c'}));
}

TEST_F(ConsoleTest, WatchSeesNoKeyUntilOneComes)
{
    io.type("a");
    io.pause();
    io.pause();
    io.type("x");
    start_key_watch();
    EXPECT_FALSE(take_watched_key());
    EXPECT_TRUE(take_watched_key());
    EXPECT_EQ(getch(), 'a');
    EXPECT_THROW(getch(), ProcessEnded) << "the key that was taken came back";
}

TEST_F(ConsoleTest, WatchTakesAnEscapeSequenceWhole)
{
    io.pause();
    io.type("\x1b[A");
    io.type("v");
    start_key_watch();
    EXPECT_TRUE(take_watched_key());
    EXPECT_EQ(getch(), 'v');
}

TEST_F(ConsoleTest, WatchTakesADroppedSequenceAndALoneEscapeAsOneKeyEach)
{
    io.pause();
    io.type("\x1b[1;5Cw");
    start_key_watch();
    EXPECT_TRUE(take_watched_key());
    EXPECT_EQ(getch(), 'w');

    io.restart("");
    io.pause();
    io.type("\x1b");
    io.pause();
    io.type("e");
    start_key_watch();
    EXPECT_TRUE(take_watched_key());
    EXPECT_EQ(getch(), 'e');
}

TEST_F(ConsoleTest, WatchTakesOneKeyOnly)
{
    io.pause();
    io.type("xy");
    start_key_watch();
    EXPECT_TRUE(take_watched_key());
    EXPECT_FALSE(take_watched_key());
    EXPECT_EQ(getch(), 'y');
}

TEST_F(ConsoleTest, WatchEndedTakesNoKey)
{
    io.pause();
    io.type("x");
    start_key_watch();
    end_key_watch();
    EXPECT_FALSE(take_watched_key());
    EXPECT_EQ(getch(), 'x');
}

TEST_F(ConsoleTest, WatchTakesNoKeyFromAStream)
{
    use(InputSource::stream);
    io.pause();
    io.type("x");
    start_key_watch();
    EXPECT_FALSE(take_watched_key());
    EXPECT_TRUE(io.timeouts_asked.empty()) << "a stream was read";
    EXPECT_EQ(getch(), 'x');
}

TEST_F(ConsoleTest, WatchTakesNoKeyWhenTheOutputIsAPlainLog)
{
    io.is_out_tty = false;
    console_install(&io);
    io.pause();
    io.type("x");
    start_key_watch();
    EXPECT_FALSE(take_watched_key());
    EXPECT_TRUE(io.timeouts_asked.empty()) << "the input was read";
    EXPECT_EQ(getch(), 'x');
}

// More typed ahead than the watch holds: later keys cannot be told from
// earlier ones, so none is taken, and every key still comes in order.
TEST_F(ConsoleTest, WatchTakesNoKeyBehindMoreThanItHolds)
{
    std::string ahead;
    for (int i = 0; i < 1100; ++i)
        ahead += static_cast<char>('a' + i % 26);
    io.type(ahead);
    io.pause();
    io.type("x");
    start_key_watch();
    EXPECT_FALSE(take_watched_key());
    std::string got;
    for (std::size_t i = 0; i < ahead.size() + 1; ++i)
        got += static_cast<char>(getch());
    EXPECT_EQ(got, ahead + "x");
}

} // namespace
} // namespace terminal::console_test
