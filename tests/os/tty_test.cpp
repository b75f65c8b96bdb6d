/*
 * Runs the terminal functions against real pseudo-terminals and pipes, each opened by the test
 * that uses it. Checks that need the process in the terminal's foreground run in a child:
 * EXPECT_EXIT starts it, run_in_foreground makes the pty its controlling terminal, and the exit
 * status brings the verdict back. They read the modes through the slave end and compare them whole
 * with those found before tty_take, which has to come before tty_enter. The remaining tests need
 * no foreground and stay in the test process.
 */
#include "os/tty.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "os/clock.h"

namespace {

// A pseudo-terminal pair of the size given, both ends closed at the end.
class Pty {
public:
    explicit Pty(unsigned short rows = 25, unsigned short cols = 80)
    {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = cols;
        // A failed openpty leaves both ends at -1, so is_open says false and the destructor closes
        // nothing.
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            master_ = -1;
            slave_ = -1;
        }
    }
    ~Pty()
    {
        // The master alone answers for both ends, because openpty opens the two together or
        // neither.
        if (master_ >= 0) {
            close(master_);
            close(slave_);
        }
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool is_open() const { return master_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }

    termios modes() const
    {
        termios modes{};
        tcgetattr(slave_, &modes);
        return modes;
    }
    void set_output_flags(tcflag_t flags)
    {
        termios changed = modes();
        // Replaces the whole output word instead of adding to it, so a test can have ONLCR without
        // OPOST.
        changed.c_oflag = flags;
        tcsetattr(slave_, TCSANOW, &changed);
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// A pipe, both ends closed at the end (or the write end before, by close_writer).
class Pipe {
public:
    Pipe()
    {
        if (pipe(ends_) != 0) {
            ends_[0] = -1;
            ends_[1] = -1;
        }
    }
    ~Pipe()
    {
        close_reader();
        close_writer();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool is_open() const { return ends_[0] >= 0; }
    int reader() const { return ends_[0]; }
    int writer() const { return ends_[1]; }
    void close_reader() { close_end(0); }
    void close_writer() { close_end(1); }

private:
    // Marks the end as closed, so the destructor after a close_writer cannot close a descriptor
    // number that was given out again meanwhile.
    void close_end(int end)
    {
        if (ends_[end] >= 0) {
            close(ends_[end]);
            ends_[end] = -1;
        }
    }
    int ends_[2];
};

// A fault that keeps a test waiting ends it by SIGALRM instead of holding
// up the run.
class Deadline {
public:
    // A process has one alarm, so two of these must not overlap: the first to end would cancel the
    // other's.
    Deadline() { alarm(10); }
    ~Deadline() { alarm(0); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
};

// Compares member by member, as a comparison of raw memory would also take in padding bytes, which
// carry no mode.
bool same_modes(const termios& a, const termios& b)
{
    for (int i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            return false;
        }
    }
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

bool is_readable_within(int fd, int timeout_ms)
{
    pollfd ready{fd, POLLIN, 0};
    // A hang-up or an error on the descriptor also makes poll return 1, so true means that a read
    // will not block, not that bytes are there.
    return poll(&ready, 1, timeout_ms) == 1;
}

// What a check found wrong, a line for each.
struct Faults {
    // Empty means that every check held; run_in_foreground derives the exit status from that.
    std::string text;
    void expect(bool holds, const char* what)
    {
        if (!holds) {
            text += what;
            text += '\n';
        }
    }
};

// Runs `check` on a pty in a child that leads a session of its own with the
// pty as its controlling terminal, so that the child stands in the
// terminal's foreground; the child exits 0 when no fault was found, else 1
// with the faults on standard error.
[[noreturn]] void run_in_foreground(const std::function<void(Pty&, Faults&)>& check)
{
    Pty pty;
    // The order matters: only a session leader without a controlling terminal can take one by
    // TIOCSCTTY, and setsid makes the child such a leader.
    if (!pty.is_open() || setsid() < 0 || ioctl(pty.slave(), TIOCSCTTY, 0) != 0) {
        std::fputs("no pty as controlling terminal\n", stderr);
        // Status 2 keeps a failed setup apart from a check that found faults, which gives 1.
        std::_Exit(2);
    }
    Deadline deadline;
    Faults faults;
    check(pty, faults);
    std::fputs(faults.text.c_str(), stderr);
    // _Exit runs no destructors and no exit handlers, so nothing of the test program copied into
    // the child acts a second time; the kernel closes the pty.
    std::_Exit(faults.text.empty() ? 0 : 1);
}

// With every flag on and a different value in each control character, a bit cleared or a character
// changed by mistake shows in the comparison.
termios every_flag_set()
{
    termios found{};
    found.c_iflag = ~tcflag_t{0};
    found.c_oflag = ~tcflag_t{0};
    found.c_cflag = ~tcflag_t{0};
    found.c_lflag = ~tcflag_t{0};
    for (int i = 0; i < NCCS; ++i) {
        found.c_cc[i] = static_cast<cc_t>('a' + i);
    }
    return found;
}

TEST(ProgramMode, ClearsOnlyLineModeEchoAndInputTranslationAndKeepsTheRest)
{
    const termios found = every_flag_set();
    const termios mode = os::program_mode_of(found);
    // Everything but the named bits must still be set, ISIG among them, so signal characters keep
    // working without line mode.
    EXPECT_EQ(mode.c_lflag, ~static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_EQ(mode.c_iflag, ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON));
    EXPECT_EQ(mode.c_oflag, found.c_oflag) << "output processing as found";
    EXPECT_EQ(mode.c_cflag, found.c_cflag);
}

TEST(ProgramMode, ReadsAByteAtATimeWithTheInterruptCharacterDisabledAndTheOtherCharactersKept)
{
    const termios found = every_flag_set();
    const termios mode = os::program_mode_of(found);
    // One byte at least and no timer: a read waits for the first byte and then returns.
    EXPECT_EQ(mode.c_cc[VMIN], 1);
    EXPECT_EQ(mode.c_cc[VTIME], 0);
    // ISIG stays on, so disabling this one character is what makes Ctrl-C arrive as a byte instead
    // of a signal.
    EXPECT_EQ(mode.c_cc[VINTR], _POSIX_VDISABLE);
    for (int i = 0; i < NCCS; ++i) {
        if (i != VMIN && i != VTIME && i != VINTR) {
            EXPECT_EQ(mode.c_cc[i], found.c_cc[i]) << "control character " << i;
        }
    }
}

TEST(ProgramMode, TurnsSignalsOnAndLeavesOutputProcessingOffWhenFoundOff)
{
    // Starting from no flags at all shows what is switched on: ISIG, and nothing in the input or
    // output words.
    const termios mode = os::program_mode_of(termios{});
    EXPECT_EQ(mode.c_lflag, static_cast<tcflag_t>(ISIG)) << "Ctrl-\\ and Ctrl-Z keep their signals";
    EXPECT_EQ(mode.c_iflag, 0u);
    EXPECT_EQ(mode.c_oflag, 0u);
}

TEST(TtyModes, EnterAppliesTheProgramModeAndRestorePutsBackTheModesFoundExactly)
{
    EXPECT_EXIT(run_in_foreground([](Pty& pty, Faults& faults) {
        const termios found = pty.modes();
        faults.expect(os::tty_take(pty.slave()), "the pty is not taken");
        // Taking only notes the modes; the change belongs to tty_enter.
        faults.expect(same_modes(pty.modes(), found), "taking changes the modes");
        os::tty_enter();
        faults.expect(same_modes(pty.modes(), os::program_mode_of(found)), "enter: not the program's mode");
        os::tty_restore();
        faults.expect(same_modes(pty.modes(), found), "restore: not the modes found");
    }),
        ::testing::ExitedWithCode(0), "");
}

TEST(TtyModes, AStopGivesTheModesFoundAndTheWayBackTheProgramModeAgain)
{
    EXPECT_EXIT(run_in_foreground([](Pty& pty, Faults& faults) {
        const termios found = pty.modes();
        faults.expect(os::tty_take(pty.slave()), "the pty is not taken");
        os::tty_enter();
        os::tty_release_for_stop();
        faults.expect(same_modes(pty.modes(), found), "release for a stop: not the modes found");
        os::tty_reapply();
        faults.expect(same_modes(pty.modes(), os::program_mode_of(found)), "reapply: not the program's mode");
        os::tty_restore();
    }),
        ::testing::ExitedWithCode(0), "");
}

TEST(TtyModes, AfterRestoreAContinueLeavesTheTerminalAsFound)
{
    EXPECT_EXIT(run_in_foreground([](Pty& pty, Faults& faults) {
        const termios found = pty.modes();
        faults.expect(os::tty_take(pty.slave()), "the pty is not taken");
        os::tty_enter();
        os::tty_restore();
        // A continue signal can come after the restore; reapplying then must not put the program's
        // mode on a terminal already given back.
        os::tty_reapply();
        faults.expect(same_modes(pty.modes(), found), "reapply after restore takes the terminal again");
        os::tty_restore();
        faults.expect(same_modes(pty.modes(), found), "a second restore changes the modes");
    }),
        ::testing::ExitedWithCode(0), "");
}

// The terminal is the shell's while the program is stopped (or continued in
// the background): an end then must not put back the modes of the start.
TEST(TtyModes, AnEndAfterAStopLeavesTheModesSetSince)
{
    EXPECT_EXIT(run_in_foreground([](Pty& pty, Faults& faults) {
        faults.expect(os::tty_take(pty.slave()), "the pty is not taken");
        os::tty_enter();
        os::tty_release_for_stop();
        termios shells = pty.modes();
        // Line mode without echo differs both from the modes found and from the program's mode, so
        // a restore that sets either one is noticed.
        shells.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(pty.slave(), TCSANOW, &shells);
        os::tty_restore();
        faults.expect(same_modes(pty.modes(), shells), "restore after a stop puts back the modes of the start");
    }),
        ::testing::ExitedWithCode(0), "");
}

TEST(TtyModes, KeysTypedAheadSurviveEnteringTheProgramMode)
{
    EXPECT_EXIT(run_in_foreground([](Pty& pty, Faults& faults) {
        faults.expect(os::tty_take(pty.slave()), "the pty is not taken");
        // The pty is still in line mode, where input becomes readable only once its line is
        // complete; hence the line feed.
        faults.expect(write(pty.master(), "ab\n", 3) == 3, "cannot type");
        // Waiting here makes sure the keys are queued before the mode changes; a change that
        // flushes input would then lose them.
        faults.expect(is_readable_within(pty.slave(), 5000), "the typed line never arrives");
        os::tty_enter();
        unsigned char got[8] = {};
        const long count = os::read_within(pty.slave(), got, sizeof got, 1000);
        faults.expect(count == 3 && std::string(got, got + 3) == "ab\n", "the keys typed ahead are lost");
        os::tty_restore();
    }),
        ::testing::ExitedWithCode(0), "");
}

// This pty is not the controlling terminal of the test process. It can be taken, but entering and
// reapplying must leave its modes alone.
TEST(TtyModes, AreLeftAsFoundWhileTheProgramIsNotInTheTerminalsForeground)
{
    Pty pty;
    ASSERT_TRUE(pty.is_open());
    const termios found = pty.modes();
    ASSERT_TRUE(os::tty_take(pty.slave()));
    os::tty_enter();
    EXPECT_TRUE(same_modes(pty.modes(), found));
    os::tty_reapply();
    EXPECT_TRUE(same_modes(pty.modes(), found));
    os::tty_restore();
}

TEST(TtyModes, ANonTerminalIsNotTaken)
{
    Pipe pipe;
    ASSERT_TRUE(pipe.is_open());
    EXPECT_FALSE(os::tty_take(pipe.reader()));
}

TEST(TtyQuestions, SameTerminalIsTheSameDeviceNotJustTheSameFileSystem)
{
    Pty one;
    Pty other;
    Pipe pipe;
    ASSERT_TRUE(one.is_open() && other.is_open() && pipe.is_open());
    EXPECT_TRUE(os::is_same_tty(one.slave(), one.slave()));
    // Both slaves lie on one file system and share its device number, so a comparison of that
    // number alone would call them the same.
    EXPECT_FALSE(os::is_same_tty(one.slave(), other.slave()));
    // The two ends belong to one pipe, yet the answer is false because neither is a terminal.
    EXPECT_FALSE(os::is_same_tty(pipe.reader(), pipe.writer()));
    EXPECT_FALSE(os::is_same_tty(one.slave(), pipe.writer()));
    EXPECT_TRUE(os::is_tty(one.slave()));
    EXPECT_FALSE(os::is_tty(pipe.writer()));
}

TEST(TtyQuestions, LfIsSentAsCrLfOnlyWithBothOpostAndOnlcr)
{
    Pty pty;
    Pipe pipe;
    ASSERT_TRUE(pty.is_open() && pipe.is_open());
    pty.set_output_flags(OPOST | ONLCR);
    EXPECT_TRUE(os::is_lf_sent_as_crlf(pty.slave()));
    pty.set_output_flags(OPOST);
    EXPECT_FALSE(os::is_lf_sent_as_crlf(pty.slave()));
    pty.set_output_flags(ONLCR);
    EXPECT_FALSE(os::is_lf_sent_as_crlf(pty.slave()));
    EXPECT_FALSE(os::is_lf_sent_as_crlf(pipe.writer()));
}

TEST(TtyQuestions, SizeIsTheWindowsRowsAndColumnsAndNoneForANonTerminal)
{
    // The size differs from the default of 25 by 80, so an answer with fixed numbers would fail.
    Pty pty(30, 100);
    Pipe pipe;
    ASSERT_TRUE(pty.is_open() && pipe.is_open());
    const os::TtySize size = os::tty_size(pty.slave());
    EXPECT_EQ(size.rows, 30);
    EXPECT_EQ(size.cols, 100);
    const os::TtySize none = os::tty_size(pipe.writer());
    EXPECT_EQ(none.rows, 0);
    EXPECT_EQ(none.cols, 0);
}

TEST(ReadWithin, GivesWhatIsThereThenTimesOutThenEnds)
{
    Deadline deadline;
    Pipe pipe;
    ASSERT_TRUE(pipe.is_open());
    ASSERT_EQ(write(pipe.writer(), "xyz", 3), 3);
    unsigned char got[8] = {};
    // A timeout of 0 takes what is there at once, and three bytes are enough although the buffer
    // has room for eight.
    ASSERT_EQ(os::read_within(pipe.reader(), got, sizeof got, 0), 3);
    EXPECT_EQ(std::string(got, got + 3), "xyz");

    const std::int64_t before = os::monotonic_ms();
    EXPECT_EQ(os::read_within(pipe.reader(), got, sizeof got, 50), os::kReadTimedOut);
    EXPECT_GE(os::monotonic_ms() - before, 50) << "the whole timeout is waited";

    // With no writer left, the end of input is reported as 0, apart from kReadTimedOut, even when
    // the wait has no limit (-1).
    pipe.close_writer();
    EXPECT_EQ(os::read_within(pipe.reader(), got, sizeof got, 1000), 0);
    EXPECT_EQ(os::read_within(pipe.reader(), got, sizeof got, -1), 0);
}

TEST(WriteAll, DeliversEveryByteThroughANonBlockingPipeThatFills)
{
    Deadline deadline;
    Pipe pipe;
    ASSERT_TRUE(pipe.is_open());
    ASSERT_EQ(fcntl(pipe.writer(), F_SETFL, O_NONBLOCK), 0);
    // One MiB is more than a pipe holds by default, so the non-blocking writer meets a full pipe
    // and has to wait for the reader.
    std::string sent(1 << 20, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The pattern repeats after 251 bytes, which does not divide the 4096 of a chunk, so a
        // lost or repeated chunk shifts it visibly.
        sent[i] = static_cast<char>(i * 7 % 251);
    }
    std::string received;
    std::thread drain([&] {
        char chunk[4096];
        for (ssize_t got; (got = read(pipe.reader(), chunk, sizeof chunk)) > 0;) {
            received.append(chunk, static_cast<std::size_t>(got));
        }
    });
    os::write_all(pipe.writer(), sent.data(), sent.size());
    // Closing comes before the join: the thread's read returns 0 only when the last writer is
    // gone, and the join would otherwise wait for ever.
    pipe.close_writer();
    drain.join();
    EXPECT_EQ(received.size(), sent.size());
    // A plain truth check keeps a failure from printing both strings of a megabyte.
    EXPECT_TRUE(received == sent);
}

} // namespace
