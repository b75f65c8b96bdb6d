// Diskette images shared with another run, another program or another
// user, end to end: a second run that finds the image locked at its drive
// prompt and gets it once the first has accepted its diskette; a file that
// mcopy puts into the image during a Move, kept, with the Move's copies not
// made and no source deleted; an image whose FAT cannot be trusted refused
// with the repair; a user's image written by root left the user's; the
// catalogue on a drive's diskette refused there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"
#include "tests/support/mtools_run.h"

namespace e2e {
namespace loop {
namespace {

namespace fs = std::filesystem;
using testing_support::run_tool;

class SharedImage : public Loop {
protected:
    std::string image() const { return dir.path("disk.img"); }

    void make_image()
    {
        ASSERT_TRUE(run_tool({"mformat", "-C", "-i", image(), "-f", "1440", "::"}).is_ok);
    }

    PtyOptions on_image() const
    {
        PtyOptions o = options();
        o.env = {{"ZEB_DRIVE_A", "disk.img"}, {"ZEB_CATALOG", "-"}};
        return o;
    }

    void expect_clean_image() const
    {
        std::string report;
        EXPECT_TRUE(testing_support::fsck_clean(image(), &report)) << report;
        for (const std::string& name : testing_support::names_in(dir.path()))
            EXPECT_NE(name.rfind(".zeb-", 0), 0u) << "temporary file left: " << name;
    }
};

// The second run is refused at its prompt, in one line, and may press the
// key again; the first run's lock goes at its accept, not at its end. Both
// runs' files are in the image.
TEST_F(SharedImage, SecondRunWaitsForTheFirstsAcceptAndBothKeepTheirFiles)
{
    ASSERT_NO_FATAL_FAILURE(make_image());
    ASSERT_NO_FATAL_FAILURE(make_file("s/ONE.TXT", 3000));
    ASSERT_NO_FATAL_FAILURE(make_file("s/HUGE.BIN", 2000000)); // never fits: the run goes on after its accept
    ASSERT_NO_FATAL_FAILURE(make_file("s/TWO.TXT", 2000));
    ASSERT_NO_FATAL_FAILURE(reach_menu(on_image(), {"s/ONE.TXT", "s/HUGE.BIN"}));

    PtySession second(on_image());
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.wait_for_text(e2e::text::prompt(1))) << second.screen_dump();
    ASSERT_TRUE(second.wait_idle());
    ASSERT_TRUE(second.type("s/TWO.TXT\r"));
    ASSERT_TRUE(second.send_key("n"));
    ASSERT_TRUE(second.send_key("a")) << second.screen_dump();
    const Lines refused = second.lines();
    ASSERT_GE(refused.size(), 4u);
    EXPECT_EQ(Lines(refused.end() - 4, refused.end()),
              (Lines{e2e::text::press + " a", "   Drive A: " + image() + " is in use: another run holds its lock",
                     e2e::text::insert(1), e2e::text::press}))
        << second.screen_dump();

    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_EQ(session->lines().back(), e2e::text::press) << session->screen_dump();
    EXPECT_NE(find_line(session->lines(), e2e::text::insert(2)), -1) << session->screen_dump();

    ASSERT_TRUE(second.send_key("a")) << second.screen_dump();
    EXPECT_EQ(second.lines().back(), text::menu3) << second.screen_dump();
    ASSERT_TRUE(second.send_key("w")) << second.screen_dump();
    ASSERT_TRUE(second.wait_exit()) << second.screen_dump();
    EXPECT_TRUE(second.exit_status().exited_with(0));

    EXPECT_TRUE(testing_support::image_file(image(), "ONE.TXT") == bytes_of("s/ONE.TXT"));
    EXPECT_TRUE(testing_support::image_file(image(), "TWO.TXT") == bytes_of("s/TWO.TXT"));
    expect_clean_image();
}

// mtools takes no lock: a file mcopy puts into the image while a Move waits
// at its retry prompt is kept; the Move's copies are not made, so it asks
// nothing, deletes nothing, and offers its files for the next diskette.
TEST_F(SharedImage, FileAnotherProgramPutsInDuringAMoveIsKeptAndNoSourceIsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(make_image());
    ASSERT_NO_FATAL_FAILURE(make_file("s/A.TXT", 3000));
    ASSERT_NO_FATAL_FAILURE(make_file("s/B.TXT", 2000));
    ASSERT_NO_FATAL_FAILURE(reach_menu(on_image(), {"s/*.TXT"}));
    fs::remove(dir.path("s/B.TXT"));
    ASSERT_NO_FATAL_FAILURE(key("m"));
    ASSERT_EQ(session->lines().back(), text::input_retry) << session->screen_dump();

    ASSERT_TRUE(dir.write_file("theirs", "their file"));
    ASSERT_TRUE(run_tool({"mcopy", "-i", image(), dir.path("theirs"), "::THEIRS.TXT"}).is_ok);
    ASSERT_TRUE(dir.write_file("s/B.TXT", bytes_of("s/B.TXT")));
    ASSERT_NO_FATAL_FAILURE(key("y"));

    ASSERT_EQ(session->lines().back(), e2e::text::press) << session->screen_dump();
    // The line fills one row and goes on in the next; then the next diskette.
    const int r = session->cursor_row();
    EXPECT_EQ(session->row(r - 4) + session->row_trimmed(r - 3),
              "   " + image() + ": changed by another program during the copy; none of these copies is made")
        << session->screen_dump();
    EXPECT_EQ(session->row_trimmed(r - 2), "");
    EXPECT_EQ(session->row_trimmed(r - 1), e2e::text::insert(2));
    EXPECT_EQ(find_line(session->lines(), text::move_prompt), -1) << "nothing copied, nothing to ask";
    EXPECT_TRUE(holds_bytes(dir.path("s/A.TXT"), bytes_of("s/A.TXT")));
    EXPECT_TRUE(holds_bytes(dir.path("s/B.TXT"), bytes_of("s/B.TXT")));
    EXPECT_EQ(testing_support::mdir_root_names(image()), std::vector<std::string>{"THEIRS.TXT"});
    expect_clean_image();
}

// A first FAT zeroed by hand: refused at the prompt with the fault and the
// repair, the prompt again, the image never written.
TEST_F(SharedImage, ImageWithADamagedFatIsRefusedWithTheRepair)
{
    ASSERT_NO_FATAL_FAILURE(make_image());
    ASSERT_TRUE(dir.write_file("old", std::string(5000, 'o')));
    ASSERT_TRUE(run_tool({"mcopy", "-i", image(), dir.path("old"), "::OLD.TXT"}).is_ok);
    std::string bytes = testing_support::read_file(image());
    std::fill(bytes.begin() + 512 + 3, bytes.begin() + 512 * 10, '\0');
    ASSERT_TRUE(dir.write_file("disk.img", bytes));
    ASSERT_NO_FATAL_FAILURE(make_file("s/NEW.TXT", 3000));
    ASSERT_NO_FATAL_FAILURE(start(on_image()));
    ASSERT_NO_FATAL_FAILURE(enter("s/NEW.TXT"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_NO_FATAL_FAILURE(key("a"));
    const Lines all = session->lines();
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(Lines(all.end() - 5, all.end()),
              (Lines{e2e::text::press + " a", "   Drive A: " + image() + " is damaged: its FATs differ;",
                     "   repair it with fsck.fat (dosfstools) to use it.", e2e::text::insert(1), e2e::text::press}))
        << session->screen_dump();
    EXPECT_TRUE(testing_support::read_file(image()) == bytes);
}

// Root writes a user's image: it stays the user's, with its group and mode.
TEST_F(SharedImage, UsersImageWrittenByRootStaysTheUsers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may write another user's image";
    ASSERT_NO_FATAL_FAILURE(make_image());
    ASSERT_EQ(chown(image().c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(image().c_str(), 0640), 0);
    ASSERT_NO_FATAL_FAILURE(make_file("s/A.TXT", 3000));
    ASSERT_NO_FATAL_FAILURE(reach_menu(on_image(), {"s/A.TXT"}));
    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    struct stat st {};
    ASSERT_EQ(stat(image().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(testing_support::image_file(image(), "A.TXT") == bytes_of("s/A.TXT"));
}

// The catalogue inside a virtual diskette's directory: its lines would take
// units the proposal counts as free. That drive is refused at the prompt;
// the other drive takes the diskette.
TEST_F(SharedImage, CatalogueOnADrivesDisketteIsRefusedThere)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/A.TXT", 3000));
    PtyOptions o = drives("1.44M", "1.44M");
    o.env.emplace_back("ZEB_CATALOG", "a/catalog.tsv");
    ASSERT_NO_FATAL_FAILURE(start(o));
    ASSERT_NO_FATAL_FAILURE(enter("s/A.TXT"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    ASSERT_NO_FATAL_FAILURE(key("a"));
    const Lines all = session->lines();
    ASSERT_GE(all.size(), 5u);
    EXPECT_EQ(Lines(all.end() - 5, all.end()),
              (Lines{e2e::text::press + " a",
                     "   Drive A: the catalogue " + dir.path("a/catalog.tsv") + " is on this diskette;",
                     "   its lines would take units: set ZEB_CATALOG elsewhere to use it.", e2e::text::insert(1),
                     e2e::text::press}))
        << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(choose_drive("b"));
    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_TRUE(holds_bytes(dir.path("b/A.TXT"), bytes_of("s/A.TXT")));
}

} // namespace
} // namespace loop
} // namespace e2e
