// The progress of a slow copy, on the program built with a fake clock and
// with the test as its medium: each write, copy and sync waits until the test
// has moved the clock on by the time a diskette takes for it, so each frame
// stands until the test lets the copy go on. Shown behind the Copying line
// with which file of how many, erased when the file is done, so the screen
// afterwards is as without it; nothing of it when standard output is no
// terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/fake_time.h"
#include "tests/e2e/loop_support.h"
#include "media/directory_medium.h"

namespace e2e {
namespace loop {
namespace {

// What each call takes on the medium, on the fake clock.
struct MediumTimes {
    long write_ms; // a write or an in-kernel copy of one chunk (at most 20 units)
    long sync_ms;
};
constexpr MediumTimes kDiskette{60, 0}; // 20 chunks make 1.2 s
constexpr int kMostCalls = 1000;

class Progress : public Loop {
protected:
    // The program ends before the pipes to it close.
    void TearDown() override { session.reset(); }

    std::string src(const std::string& name) const { return dir.path("s/" + name); }
    std::string dst(const std::string& name) const { return dir.path("a/" + name); }
    void make_sources()
    {
        make_file("s/BIG.BIN", 20 * 10240);
        make_file("s/SMALL.BIN", 1000);
    }
    PtyOptions preloaded(const std::string& catalog) const
    {
        PtyOptions o = drives("500x512");
        o.env.emplace_back("LD_PRELOAD", ZEB_SLOW_WRITES);
        o.env.emplace_back("ZEB_CATALOG", catalog);
        o.env.emplace_back("ASAN_OPTIONS", "verify_asan_link_order=0"); // the preload comes first
        return o;
    }
    // The program on the fake clock, its medium the gate.
    PtyOptions gated(const std::string& catalog) const
    {
        PtyOptions o = preloaded(catalog);
        fake_clock.add_to(o);
        gate.add_to(o);
        return o;
    }
    // The program's writes slowed in real time, for a run with no terminal.
    RunOptions slowed(const std::string& catalog) const
    {
        PtyOptions o = preloaded(catalog);
        o.env.emplace_back("SLOW_WRITES_MS", "60");
        return o;
    }
    bool is_shown(const std::string& text) const
    {
        for (const auto& line : session->lines()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // Serves the calls the program waits at, each taking its time on the
    // clock, until `text` is on the screen while the program waits.
    ::testing::AssertionResult serve_until_shown(const std::string& text, MediumTimes times = kDiskette)
    {
        for (int calls = 0; calls < kMostCalls; ++calls) {
            if (parked_call == 0 && (parked_call = gate.wait_parked()) == 0)
                return ::testing::AssertionFailure() << "waits at no call\n" << session->screen_dump();
            if (!session->wait_idle())
                return ::testing::AssertionFailure() << "not idle at a call\n" << session->screen_dump();
            if (is_shown(text))
                return ::testing::AssertionSuccess();
            now_ms += parked_call == 's' ? times.sync_ms : times.write_ms;
            parked_call = 0;
            if (!fake_clock.set_ms(now_ms) || !gate.release())
                return ::testing::AssertionFailure() << "the program has gone\n" << session->screen_dump();
        }
        return ::testing::AssertionFailure() << "\"" << text << "\" never shown\n" << session->screen_dump();
    }

    FakeClock fake_clock{false};
    MediumGate gate;
    long now_ms = 0;
    char parked_call = 0; // the call the program waits at, 0 while it runs
};

// With the catalogue off the bytes go in place by the kernel, with it on
// through the buffer: both show the same.
class ProgressOf : public Progress, public ::testing::WithParamInterface<const char*> { };

TEST_P(ProgressOf, SlowCopyShowsItsShareAndLeavesNoTrace)
{
    ASSERT_NO_FATAL_FAILURE(make_sources());
    ASSERT_NO_FATAL_FAILURE(reach_menu(gated(GetParam()), {"s/*.BIN"}));
    const int prompt = last_index();
    ASSERT_TRUE(session->write_raw("w"));
    const std::string copying_big = text::copying(src("BIG.BIN"), dst("BIG.BIN"));
    const std::string copying_small = text::copying(src("SMALL.BIN"), dst("SMALL.BIN"));
    // Behind the Copying line, in the columns the row has left.
    ASSERT_TRUE(serve_until_shown("% 1/2"));
    const std::string row = session->row_trimmed(session->cursor_row());
    ASSERT_EQ(row.substr(0, copying_big.size()), copying_big) << row;
    const std::string shown = row.substr(copying_big.size());
    ASSERT_EQ(shown.size(), 9u) << row; // " 37% 1/2"
    EXPECT_EQ(shown.substr(0, 1), " ");
    EXPECT_EQ(shown.substr(4), "% 1/2");
    const int percent = std::stoi(shown.substr(1, 3));
    EXPECT_GE(percent, 0);
    EXPECT_LT(percent, 100) << "shown while the file is being copied";
    EXPECT_EQ(session->cursor_col(), static_cast<int>(copying_big.size()) + 1) << "the cursor stays";

    // The rest of the file at the same pace, its later frames drawn over
    // this one, then the next file.
    ASSERT_TRUE(serve_until_shown(copying_small));
    gate.open();
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(lines_from(prompt), (Lines{text::menu3 + " w", copying_big, copying_small, "", text::all_allocated}))
        << session->screen_dump();
    for (const auto& line : session->lines())
        EXPECT_EQ(line.find('%'), std::string::npos) << line;
    EXPECT_TRUE(holds_bytes(dst("BIG.BIN"), bytes_of("s/BIG.BIN")));
    EXPECT_TRUE(holds_bytes(dst("SMALL.BIN"), bytes_of("s/SMALL.BIN")));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ProgressOf, ::testing::Values("-", "zeb-catalog.tsv"),
    [](const auto& info) { return std::string(info.param[0] == '-' ? "Off" : "On"); });

// One file: its share alone.
TEST_F(Progress, OneFileShowsOnlyItsShare)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/BIG.BIN", 20 * 10240));
    ASSERT_NO_FATAL_FAILURE(reach_menu(gated("-"), {"s/*.BIN"}));
    ASSERT_TRUE(session->write_raw("w"));
    ASSERT_TRUE(serve_until_shown("%"));
    const std::string row = session->row_trimmed(session->cursor_row());
    EXPECT_EQ(row.back(), '%') << row;
    EXPECT_EQ(row.find('/', row.size() - 6), std::string::npos) << row;
    gate.open();
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
}

// The copies of a Write are synced and named in groups; a group whose
// syncs took half a second (a slow medium) makes each later copy take its
// name right after it is made.
TEST_F(Progress, SlowSyncsSettleEachCopyAfterIt)
{
    constexpr int kFiles = 80;
    for (int f = 0; f < kFiles; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "s/F%02d.BIN", f);
        ASSERT_NO_FATAL_FAILURE(make_file(name, 100));
    }
    static_assert(kFiles > media::kCallWindow + 10, "a group, then copies one by one");
    constexpr MediumTimes times{10, 12}; // a group of 64 syncs: 0.77 s
    ASSERT_NO_FATAL_FAILURE(reach_menu(gated("-"), {"s/*.BIN"}));
    ASSERT_TRUE(session->write_raw("w"));
    ASSERT_TRUE(serve_until_shown(text::copying(src("F10.BIN"), dst("F10.BIN")), times));
    EXPECT_FALSE(std::filesystem::exists(dst("F09.BIN"))) << "waits in its group";
    ASSERT_TRUE(serve_until_shown(text::copying(src("F75.BIN"), dst("F75.BIN")), times));
    EXPECT_TRUE(std::filesystem::exists(dst("F74.BIN"))) << "named before the next copy";
    gate.open();
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(testing_support::names_in(dir.path("a")).size(), static_cast<std::size_t>(kFiles));
}

// An ending signal while a file of several megabytes is hashed beside its
// copy, in the second thread: the terminal as it was, the temporary copy
// removed, and no line in the catalogue.
class SignalWhileHashing : public Progress, public ::testing::WithParamInterface<int> { };

TEST_P(SignalWhileHashing, RestoresTheTerminalAndLeavesNoCopy)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/HUGE.BIN", std::size_t{3} << 20));
    PtyOptions o = gated("zeb-catalog.tsv");
    for (auto& setting : o.env) {
        if (setting.first == "ZEB_FORMAT_A")
            setting.second = "8000x512";
    }
    ASSERT_NO_FATAL_FAILURE(reach_menu(o, {"s/*.BIN"}));
    ASSERT_TRUE(session->write_raw("w"));
    // Past the first megabyte: a slot has gone to the hasher.
    for (int writes = 0; writes < 110; ++writes) {
        ASSERT_EQ(gate.wait_parked(), 'w') << session->screen_dump();
        ASSERT_TRUE(gate.release());
    }
    ASSERT_EQ(gate.wait_parked(), 'w') << session->screen_dump();
    ASSERT_TRUE(session->send_signal(GetParam()));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_EQ(session->exit_status().signal, GetParam());
    EXPECT_TRUE(same_modes(session->modes_before(), session->modes()))
        << describe_modes(session->modes_before()) << "\n" << describe_modes(session->modes());
    EXPECT_TRUE(testing_support::names_in(dir.path("a")).empty());
    std::string catalogue;
    testing_support::read_file(dir.path("zeb-catalog.tsv"), &catalogue);
    EXPECT_EQ(catalogue.find("HUGE.BIN"), std::string::npos) << catalogue;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileHashing, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT));

// A plain log: the same texts and no indicator. With no terminal to talk
// through, the writes are slowed in real time: the copy is slow for sure.
TEST_F(Progress, NothingIsShownWhenOutputIsNoTerminal)
{
    ASSERT_NO_FATAL_FAILURE(make_sources());
    RunOptions o = slowed("-");
    const PipedResult r = run_piped(o, "s/*.BIN\nnaw");
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.status.exited_with(0)) << r.out << r.err;
    EXPECT_NE(r.out.find("\nCopying " + src("BIG.BIN") + " to " + dst("BIG.BIN") + "\nCopying "),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('%'), std::string::npos) << r.out;
}

} // namespace
} // namespace loop
} // namespace e2e
