// The words of the source specifications as the word reader takes them,
// from a terminal's line editor and from a stream alike: white space inside
// a word by a backslash or double quotes.
#include "terminal/word_scanner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "terminal/line_editor.h"
#include "tests/terminal/console_fixture.h"

namespace terminal::console_test {
namespace {

struct QuotingCase {
    const char* name;
    std::string typed; // ends with a line feed
    std::vector<std::string> words;
};

void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.name; }

const QuotingCase kQuoting[] = {
    {"Plain", "a b\n", {"a", "b"}},
    {"BackslashBeforeABlank", "my\\ files/* x\n", {"my files/*", "x"}},
    {"QuotedBlanks", "\"my files/*\" x\n", {"my files/*", "x"}},
    {"QuotesInsideAWord", "my\" \"files/*\n", {"my files/*"}},
    {"BackslashBeforeAnyOtherByte", "\\a\\\\b\\\"c\n", {"a\\b\"c"}},
    {"BackslashInQuotes", "\"a\\\"b c\"\n", {"a\"b c"}},
    {"EmptyQuotes", "\"\" x\n", {"", "x"}},
    {"AnOpenQuoteEndsAtTheLineEnd", "\"a b\nc\n", {"a b", "c"}},
    {"ABackslashAtTheLineEndIsDropped", "a\\\nb\n", {"a", "b"}},
    {"QuotesAfterLeadingBlanks", "   \"x y\"   z\n", {"x y", "z"}},
};

class Quoting : public ConsoleTest, public ::testing::WithParamInterface<QuotingCase> {
protected:
    std::vector<std::string> words_read()
    {
        std::vector<std::string> got;
        char word[64];
        for (std::size_t i = 0; i < GetParam().words.size(); ++i) {
            EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
            got.emplace_back(word);
        }
        return got;
    }
};

TEST_P(Quoting, FromAStream)
{
    use(InputSource::stream);
    io.type(GetParam().typed + "y");
    EXPECT_EQ(words_read(), GetParam().words);
    EXPECT_EQ(getch(), 'y') << "the line feed went with the last word";
}

// Typed at a terminal, the line shows as it was typed, quotes and all.
TEST_P(Quoting, FromTheLineEditor)
{
    std::string keys = GetParam().typed;
    for (char& c : keys) {
        if (c == '\n')
            c = '\r';
    }
    io.type(keys);
    EXPECT_EQ(words_read(), GetParam().words);
    const std::string first_line = GetParam().typed.substr(0, GetParam().typed.find('\n'));
    EXPECT_EQ(screen().row(1), first_line);
}

INSTANTIATE_TEST_SUITE_P(Words, Quoting, ::testing::ValuesIn(kQuoting),
                         [](const auto& info) { return std::string(info.param.name); });

// The line editor takes no tab; a stream's quotes hold one as a blank.
TEST_F(ConsoleTest, StreamQuotesHoldATab)
{
    use(InputSource::stream);
    io.type("\"a\tb\"\tc\n");
    char word[40];
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "a\tb");
    read_word(word, sizeof word);
    EXPECT_STREQ(word, "c");
}

TEST_F(ConsoleTest, QuotedWordTooLongForItsBuffer)
{
    use(InputSource::stream);
    io.type("\"a b c\" d\n");
    char word[4];
    EXPECT_EQ(read_word(word, sizeof word), WordRead::too_long);
    EXPECT_STREQ(word, "a b");
    EXPECT_EQ(read_word(word, sizeof word), WordRead::ok);
    EXPECT_STREQ(word, "d");
}

// A stream's word reaches the plain log as it was typed, and the line feed
// that ended it as a line break; a blank ends it without one.
TEST_F(ConsoleTest, StreamWordsAppearInThePlainLogAsTyped)
{
    io.is_out_tty = false;
    use(InputSource::stream);
    io.type("  \"my files\"/* b\n");
    cprintf("1: ");
    char word[40];
    read_word(word, sizeof word);
    cprintf("\n2: ");
    read_word(word, sizeof word);
    cprintf("\nend");
    EXPECT_EQ(exit_status_of([] { exit_program(0); }), 0);
    EXPECT_EQ(io.out, "1: \"my files\"/*\n2: b\n\nend\n");
}

TEST(WordScanner, StepsOfOneWord)
{
    using Step = WordScanner::Step;
    WordScanner scanner;
    const std::string typed = " a\\ \"b c\"d e";
    const std::vector<Step> expected{Step::skip, Step::take, Step::drop, Step::take, Step::drop, Step::take,
                                     Step::take, Step::take, Step::drop, Step::take, Step::end};
    std::vector<Step> got;
    for (std::size_t i = 0; i < expected.size(); ++i)
        got.push_back(scanner.feed(static_cast<unsigned char>(typed[i])));
    EXPECT_EQ(got, expected);
}

} // namespace
} // namespace terminal::console_test
