/*
 * Checks the decoder that turns a terminal's input bytes into the values getch returns, where an
 * extended key is 0 followed by its scan code. Bytes go in through feed, and a wait that ran out
 * is reported by feed_timeout, so no clock is involved. Finished values queue up until has_key and
 * take_key drain them. The tables cover the known sequences, the ones that must vanish as a whole,
 * and the ones cut short.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace terminal {
namespace {

// Lies outside 0 to 255, so it cannot be mistaken for a byte in the same list.
constexpr int kPause = -1; // no byte within the escape timeout

// Feeds the bytes, with kPause as a timed-out wait, and collects the keys.
std::vector<int> decode(const std::vector<int>& input)
{
    KeyDecoder decoder;
    std::vector<int> keys;
    for (int event : input) {
        if (event == kPause) {
            decoder.feed_timeout();
        } else {
            decoder.feed(static_cast<unsigned char>(event));
        }
        // A loop and not a single test, because one byte can complete two values: the final A of
        // ESC [ A yields 0 and 72. Values left in the queue at the end would go unnoticed.
        while (decoder.has_key()) {
            keys.push_back(decoder.take_key());
        }
    }
    return keys;
}

std::vector<int> bytes_of(const std::string& text)
{
    std::vector<int> bytes;
    for (char c : text) {
        // Where char is signed, a plain conversion would make bytes above 127 negative, and 0xFF
        // would become -1, the same as kPause.
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return bytes;
}

struct SequenceCase {
    const char* bytes;
    int scan_code;
};

// Skips the Escape byte and prints the word instead, so that the test's own output does not send a
// live sequence to the terminal.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << "ESC" << (c.bytes + 1); }

class ExtendedKey : public ::testing::TestWithParam<SequenceCase> {};

// Each sequence, and a plain key behind it, which shows the decoder is back
// at rest.
TEST_P(ExtendedKey, GivesZeroThenScanCode)
{
    std::vector<int> input = bytes_of(GetParam().bytes);
    // If the decoder were still inside a sequence, it would swallow the 'z' or read it as a final
    // byte, and the key would be missing from the result.
    input.push_back('z');
    EXPECT_EQ(decode(input), (std::vector<int>{0, GetParam().scan_code, 'z'})) << GetParam().bytes + 1;
}

// Terminals differ in what they send, so several sequences share a code: Home has four forms, all
// giving 71. The tilde numbers have gaps, 15 then 17 and 21 then 23, and the scan codes jump from
// 68 for F10 to 133 for F11, so neither can be worked out by counting.
INSTANTIATE_TEST_SUITE_P(
    EveryListedSequence, ExtendedKey,
    ::testing::Values(
        SequenceCase{"\x1b[A", 72}, SequenceCase{"\x1b[B", 80}, SequenceCase{"\x1b[C", 77},
        SequenceCase{"\x1b[D", 75}, SequenceCase{"\x1bOA", 72}, SequenceCase{"\x1bOB", 80},
        SequenceCase{"\x1bOC", 77}, SequenceCase{"\x1bOD", 75}, SequenceCase{"\x1b[H", 71},
        SequenceCase{"\x1bOH", 71}, SequenceCase{"\x1b[1~", 71}, SequenceCase{"\x1b[7~", 71},
        SequenceCase{"\x1b[F", 79}, SequenceCase{"\x1bOF", 79}, SequenceCase{"\x1b[4~", 79},
        SequenceCase{"\x1b[8~", 79}, SequenceCase{"\x1b[2~", 82}, SequenceCase{"\x1b[3~", 83},
        SequenceCase{"\x1b[5~", 73}, SequenceCase{"\x1b[6~", 81}, SequenceCase{"\x1bOP", 59},
        SequenceCase{"\x1bOQ", 60}, SequenceCase{"\x1bOR", 61}, SequenceCase{"\x1bOS", 62},
        SequenceCase{"\x1b[11~", 59}, SequenceCase{"\x1b[12~", 60}, SequenceCase{"\x1b[13~", 61},
        SequenceCase{"\x1b[14~", 62}, SequenceCase{"\x1b[[A", 59}, SequenceCase{"\x1b[[B", 60},
        SequenceCase{"\x1b[[C", 61}, SequenceCase{"\x1b[[D", 62}, SequenceCase{"\x1b[15~", 63},
        SequenceCase{"\x1b[[E", 63}, SequenceCase{"\x1b[17~", 64}, SequenceCase{"\x1b[18~", 65},
        SequenceCase{"\x1b[19~", 66}, SequenceCase{"\x1b[20~", 67}, SequenceCase{"\x1b[21~", 68},
        SequenceCase{"\x1b[23~", 133}, SequenceCase{"\x1b[24~", 134}));

struct DecodeCase {
    const char* what;
    std::vector<int> input;
    std::vector<int> keys;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, GivesTheKeys) { EXPECT_EQ(decode(GetParam().input), GetParam().keys) << GetParam().what; }

// A dropped sequence must take all of its bytes with it, or the tail of Ctrl+Right would arrive as
// typed text; the 'b' behind it shows where dropping stops. Escape counts as a key only when a
// timeout follows it directly: two Escapes and then a timeout give nothing. Inside an unfinished
// CSI, a carriage return ends it and still counts as a key, and an Escape begins a new sequence,
// so ESC [ ESC [ B gives 0 and 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, Decoding,
    ::testing::Values(
        DecodeCase{"plain keys as their bytes", {'a', 13, 3, 8, 200, ' '}, {'a', 13, 3, 8, 200, ' '}},
        DecodeCase{"127 is Backspace", {127, 'a'}, {8, 'a'}},
        DecodeCase{"NUL is Ctrl-@, 0 and 3", {0, 'a'}, {0, 3, 'a'}},
        DecodeCase{"lone Escape after the timeout", {27, kPause, 'a'}, {27, 'a'}},
        DecodeCase{"two lone Escapes", {27, kPause, 27, kPause}, {27, 27}},
        DecodeCase{"Alt+key dropped whole", {27, 'a', 'b'}, {'b'}},
        DecodeCase{"Alt+Enter dropped whole", {27, 13, 'b'}, {'b'}},
        DecodeCase{"Ctrl+Right dropped whole", {27, '[', '1', ';', '5', 'C', 'b'}, {'b'}},
        DecodeCase{"Shift+F5 dropped whole", {27, '[', '1', '5', ';', '2', '~', 'b'}, {'b'}},
        DecodeCase{"unknown tilde number dropped", {27, '[', '9', '9', '~', 'b'}, {'b'}},
        DecodeCase{"bracketed paste mark dropped", {27, '[', '2', '0', '0', '~', 'b'}, {'b'}},
        DecodeCase{"unknown CSI final dropped", {27, '[', 'Z', 'b'}, {'b'}},
        DecodeCase{"private CSI dropped", {27, '[', '?', '1', 'h', 'b'}, {'b'}},
        DecodeCase{"CSI with intermediate dropped", {27, '[', ' ', 'q', 'b'}, {'b'}},
        DecodeCase{"letter with parameter dropped", {27, '[', '1', 'A', 'b'}, {'b'}},
        DecodeCase{"long parameters dropped", bytes_of("\x1b[12345678901234~b"), {'b'}},
        DecodeCase{"unknown SS3 dropped", {27, 'O', 'x', 'b'}, {'b'}},
        DecodeCase{"modified SS3 dropped", {27, 'O', '5', 'C', 'b'}, {'b'}},
        DecodeCase{"unknown Linux F-key dropped", {27, '[', '[', 'Z', 'b'}, {'b'}},
        DecodeCase{"Meta-prefixed Up dropped", {27, 27, '[', 'A', 'b'}, {'b'}},
        DecodeCase{"ESC ESC then nothing dropped", {27, 27, kPause, 'b'}, {'b'}},
        DecodeCase{"cut CSI dropped at the timeout", {27, '[', kPause, 'b'}, {'b'}},
        DecodeCase{"cut CSI parameters dropped at the timeout", {27, '[', '1', '5', kPause, 'b'}, {'b'}},
        DecodeCase{"cut SS3 dropped at the timeout", {27, 'O', kPause, 'b'}, {'b'}},
        DecodeCase{"a control byte ends a cut CSI and counts", {27, '[', 13, 'b'}, {13, 'b'}},
        DecodeCase{"an Escape ends a cut CSI and starts anew", {27, '[', 27, '[', 'B'}, {0, 80}},
        DecodeCase{"two keys back to back", bytes_of("\x1b[A\x1b[6~"), {0, 72, 0, 81}},
        DecodeCase{"timeout at rest changes nothing", {kPause, 'a', kPause}, {'a'}}));

// is_in_sequence tells a reader which wait to use: without limit at rest, short inside a sequence.
// It must turn false on the final byte itself, or a finished key would be held up for another
// timeout.
TEST(KeyDecoder, WaitsWithTimeoutOnlyInsideASequence)
{
    KeyDecoder decoder;
    EXPECT_FALSE(decoder.is_in_sequence());
    decoder.feed(27);
    EXPECT_TRUE(decoder.is_in_sequence());
    decoder.feed('[');
    decoder.feed('2');
    EXPECT_TRUE(decoder.is_in_sequence());
    decoder.feed('~');
    EXPECT_FALSE(decoder.is_in_sequence());
}

TEST(KeyDecoder, DropKeysForgetsAPendingScanCode)
{
    KeyDecoder decoder;
    for (int b : bytes_of("\x1b[A")) {
        decoder.feed(static_cast<unsigned char>(b));
    }
    // Takes only the first half of the pair, so 72 is still queued when drop_keys runs. If it
    // stayed, the next read would return it as the letter 'H'.
    ASSERT_EQ(decoder.take_key(), 0);
    decoder.drop_keys();
    EXPECT_FALSE(decoder.has_key());
    // Dropping keys leaves the decoder ready: the next plain byte comes through as itself.
    decoder.feed('x');
    EXPECT_EQ(decoder.take_key(), 'x');
}

} // namespace
} // namespace terminal
