// A diskette drive as drive A:, end to end, on a loop device whose image
// the test swaps between diskettes while it holds the device open (as the
// kernel serves a changed diskette's old blocks): a run over several
// diskettes writes and moves files that read back byte for byte from
// diskettes fsck.fat finds clean; each swapped diskette offers its own
// room; a write-protected one is refused at the drive prompt and nothing is
// lost; the same diskette put in for the next number is said; the check and
// the rebuild work in the drive; a run killed during a move loses no file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/loop_support.h"
#include "tests/support/loop_device.h"
#include "tests/support/mtools_run.h"

namespace e2e {
namespace loop {
namespace {

using testing_support::LoopDevice;
using std::chrono::milliseconds;
using steady = std::chrono::steady_clock;

// Whether a process other than this one holds `device` open: an mtools
// child that outlives the program it ran for.
bool others_hold(const std::string& device)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    const std::string self = std::to_string(getpid());
    bool is_held = false;
    while (const dirent* process = readdir(proc)) {
        const std::string pid = process->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        const std::string fds = "/proc/" + pid + "/fd";
        DIR* fd_dir = opendir(fds.c_str());
        if (fd_dir == nullptr)
            continue;
        while (const dirent* fd = readdir(fd_dir)) {
            char target[256];
            const std::string link = fds + "/" + fd->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && device.compare(0, std::string::npos, target, static_cast<std::size_t>(n)) == 0)
                is_held = true;
        }
        closedir(fd_dir);
    }
    closedir(proc);
    return is_held;
}

class DeviceRun : public Loop {
protected:
    void SetUp() override
    {
        if (const char* why = testing_support::loop_devices_missing())
            GTEST_SKIP() << why;
        Loop::SetUp();
    }
    void TearDown() override
    {
        session.reset(); // the program lets go of the device first
        loop.reset();
    }

    // A fresh 160K diskette of the serial given, holding `files` (name,
    // size) already; its bytes.
    std::string diskette(const std::string& name, const char* serial,
                         const std::vector<std::pair<std::string, std::size_t>>& files = {})
    {
        const std::string image = dir.path(name);
        EXPECT_TRUE(testing_support::make_serial_image(image, "160", serial));
        for (const auto& [file, size] : files) {
            EXPECT_TRUE(dir.write_file(file, testing_support::pattern_bytes(size, 7)));
            EXPECT_TRUE(testing_support::put_in_image(image, dir.path(file), file));
        }
        std::string bytes;
        EXPECT_TRUE(testing_support::read_file(image, &bytes));
        return bytes;
    }
    // The drive: a loop device over the image `backing`.
    void attach(const std::string& backing, bool is_read_only = false)
    {
        loop = std::make_unique<LoopDevice>(dir.path(backing), is_read_only);
        ASSERT_FALSE(loop->path().empty()) << loop->error();
    }
    PtyOptions drive_a() const
    {
        PtyOptions o = options();
        o.env = {{"ZEB_DRIVE_A", loop->path()}, {"ZEB_DRIVE_B", "b"}, {"ZEB_FORMAT_B", "160K"}};
        return o;
    }
    // The diskette in the drive now taken out: the image's bytes, kept as
    // `name`.
    std::string take_out(const std::string& name)
    {
        std::string bytes;
        EXPECT_TRUE(testing_support::read_file(dir.path("drive.img"), &bytes));
        EXPECT_TRUE(dir.write_file(name, bytes));
        return dir.path(name);
    }
    // Another diskette put in: the kernel has the old one's blocks in its
    // buffers, read through the device by the test, which holds it open.
    void put_in(const std::string& bytes)
    {
        ASSERT_TRUE(loop->read_through(1 << 16));
        ASSERT_TRUE(loop->swap_in(bytes));
    }
    void press(const std::string& k)
    {
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
        ASSERT_NO_FATAL_FAILURE(key(k));
    }
    // The line that proposes diskette #d in A: with `free_units`.
    bool proposes(int d, int free_units) const
    {
        const Lines all = session->lines();
        const int at = find_line(all, "***Proposed For Destination Diskette #" + std::to_string(d) + ":");
        return at >= 0 && at + 1 < static_cast<int>(all.size()) &&
               all[static_cast<std::size_t>(at) + 1] == where({'A', free_units, 512});
    }
    // The files on the diskette kept at `image`, by name, with their bytes;
    // the diskette clean under fsck.fat.
    std::map<std::string, std::string> files_on(const std::string& image)
    {
        std::string report;
        EXPECT_TRUE(testing_support::fsck_clean(image, &report)) << image << ": " << report;
        std::map<std::string, std::string> files;
        for (const std::string& name : testing_support::mdir_root_names(image))
            files[name] = testing_support::image_file(image, name);
        return files;
    }

    std::unique_ptr<LoopDevice> loop;
};

// Unattended on a terminal, the drive is let go while the next diskette is
// asked for, and the diskette written as #1 left in the drive for #2 is
// said, as the dialogue says it.
TEST_F(DeviceRun, AnUnattendedRunSaysTheSameDisketteAgain)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(make_file("s/f" + std::to_string(i) + ".bin", 60000));
    ASSERT_TRUE(dir.write_file("drive.img", diskette("one.img", "1A2B3C4D")));
    ASSERT_NO_FATAL_FAILURE(attach("drive.img"));
    PtyOptions o = options();
    o.args = {"--write", "--drive=" + loop->path(), "--catalog=-", "s/*"};
    session = std::make_unique<PtySession>(o);
    ASSERT_TRUE(session->started());
    const std::string prompt = "Insert diskette #2 in " + loop->path() + " and press Enter";
    ASSERT_TRUE(session->wait_for_text(prompt)) << session->screen_dump();
    ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    const int asked = last_index();
    const int held = open(loop->path().c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    EXPECT_GE(held, 0) << "the device is still held: " << std::strerror(errno);
    if (held >= 0)
        close(held);
    ASSERT_TRUE(session->send_key("\r"));
    ASSERT_TRUE(session->wait_for_text("diskette 2: ")) << session->screen_dump();
    const Lines after = lines_from(asked + 1);
    ASSERT_FALSE(after.empty()) << session->screen_dump();
    EXPECT_EQ(after[0], "zeb: the diskette in A: was written as #1 in this run (serial 1A2B-3C4D).")
        << session->screen_dump();
}

// The catalogue's diskette is checked in the drive, its serial compared: a
// diskette swapped in since is none of the catalogue's, and a rebuild onto
// it makes it one that checks intact.
TEST_F(DeviceRun, TheDisketteInTheDriveIsCheckedThereAndRebuiltOntoAnother)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(make_file("s/f" + std::to_string(i) + ".bin", 20000 * (i + 1)));
    ASSERT_TRUE(dir.write_file("drive.img", diskette("one.img", "11111111")));
    const std::string other = diskette("two.img", "22222222");
    ASSERT_NO_FATAL_FAILURE(attach("drive.img"));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drive_a(), {"s/*.bin"}));
    ASSERT_NO_FATAL_FAILURE(press("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    session.reset();
    const auto zeb = [&](const std::string& command) {
        RunOptions o;
        o.dir = dir.path();
        o.args = {command, "zeb-catalog.tsv", "--diskette", "1", "--at", loop->path()};
        return run_piped(o, "");
    };
    const std::string summary = "zeb: check: 3 files: 3 intact, 0 missing, 0 unreadable, 0 differing, 0 not reachable\n";

    const PipedResult intact = zeb("--check");
    EXPECT_TRUE(intact.status.exited_with(0)) << intact.out << intact.err;
    EXPECT_EQ(intact.out, summary);

    ASSERT_NO_FATAL_FAILURE(put_in(other));
    const PipedResult swapped = zeb("--check");
    EXPECT_TRUE(swapped.status.exited_with(3)) << swapped.out << swapped.err;
    EXPECT_EQ(swapped.out, "zeb: check: not reachable: " + loop->path() +
                               " (diskette 1, drive A:, 3 files): holds no diskette of this catalogue (serial "
                               "2222-2222)\nzeb: check: 3 files: 0 intact, 0 missing, 0 unreadable, 0 differing, 3 "
                               "not reachable\n");

    const PipedResult rebuilt = zeb("--rebuild");
    EXPECT_TRUE(rebuilt.status.exited_with(0)) << rebuilt.out << rebuilt.err;
    EXPECT_EQ(rebuilt.out, "zeb: rebuild: diskette 1: 3 of 3 files written to " + loop->path() + "\n" + summary);
    const PipedResult again = zeb("--check");
    EXPECT_TRUE(again.status.exited_with(0)) << again.out << again.err;
    EXPECT_EQ(again.out, summary);
    ASSERT_TRUE(loop->settle());
    const std::map<std::string, std::string> on_diskette = files_on(take_out("rebuilt.img"));
    for (const auto& [path, bytes] : contents)
        EXPECT_TRUE(on_diskette.count(path.substr(2)) == 1 && on_diskette.at(path.substr(2)) == bytes) << path;
}

// The program killed (SIGKILL, nothing it can catch) at a random moment of a
// move, many times over: its mtools child finishes the write it began, no
// source is gone whose copy is not on the diskette byte for byte, and the
// diskette is clean. The first trial, not killed, times a whole move.
TEST_F(DeviceRun, AMoveKilledAnywhereLosesNoFileAndLeavesTheDisketteClean)
{
    const std::string blank = diskette("blank.img", "5EED0001");
    ASSERT_TRUE(dir.write_file("drive.img", blank));
    ASSERT_NO_FATAL_FAILURE(attach("drive.img"));
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    long move_ms = 0;
    constexpr int kTrials = 24;
    int killed = 0;
    for (int trial = 0; trial <= kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string folder = "t" + std::to_string(trial);
        ASSERT_TRUE(dir.make_dir(folder));
        std::map<std::string, std::string> sources;
        for (int i = 0; i < 5; ++i) {
            const std::string name = "part" + std::to_string(i) + ".bin";
            sources[name] = testing_support::pattern_bytes(16000 + 1500 * i, static_cast<unsigned>(trial * 5 + i));
            ASSERT_TRUE(dir.write_file(folder + "/" + name, sources[name]));
        }
        PtyOptions o = drive_a();
        o.env.push_back({"ZEB_CATALOG", "-"});
        ASSERT_NO_FATAL_FAILURE(reach_menu(o, {folder + "/*.bin"}));
        ASSERT_NO_FATAL_FAILURE(expect_at_menu());
        // The answer typed ahead: the kill may fall in the copies or in the
        // deletions.
        const steady::time_point began = steady::now();
        ASSERT_TRUE(session->write_raw("my\r"));
        if (trial == 0) {
            ASSERT_NO_FATAL_FAILURE(expect_exit(0));
            move_ms = std::chrono::duration_cast<milliseconds>(steady::now() - began).count();
        } else {
            std::this_thread::sleep_for(milliseconds{std::uniform_int_distribution<long>(0, move_ms)(random)});
            session->send_signal(SIGKILL);
            ASSERT_TRUE(session->wait_exit());
            killed += session->exit_status().signal == SIGKILL;
        }
        session.reset();
        const steady::time_point deadline = steady::now() + std::chrono::seconds{20};
        while (others_hold(loop->path()) && steady::now() < deadline)
            std::this_thread::sleep_for(milliseconds{5});
        ASSERT_FALSE(others_hold(loop->path())) << "a child still writes the diskette";
        ASSERT_TRUE(loop->settle());
        const std::string kept = take_out("after" + std::to_string(trial) + ".img");
        const std::map<std::string, std::string> on_diskette = files_on(kept);
        for (const auto& [name, bytes] : sources) {
            if (dir.exists(folder + "/" + name))
                continue;
            const auto copy = on_diskette.find(name);
            ASSERT_NE(copy, on_diskette.end()) << name << " deleted with no copy on the diskette";
            EXPECT_TRUE(copy->second == bytes) << name << " deleted, its copy differs";
        }
        if (trial == 0) {
            EXPECT_EQ(on_diskette.size(), sources.size()) << "the whole move, not killed";
        }
        ASSERT_TRUE(loop->swap_in(blank));
    }
    EXPECT_GT(killed, 0) << "no trial ended in the kill (a move of " << move_ms << " ms)";
}

// Three diskettes in one drive: the first written, the second (with a file
// of its own already) moved onto, the third written; each swapped under the
// device without the kernel noticing.
TEST_F(DeviceRun, ASeriesOfDiskettesInOneDriveReadsBackByteForByte)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_NO_FATAL_FAILURE(make_file("s/part" + std::to_string(i) + ".bin", 45000 + 100 * i));
    const std::string first = diskette("one.img", "11111111");
    const std::string second = diskette("two.img", "22222222", {{"OLD.TXT", 10000}});
    const std::string third = diskette("three.img", "33333333");
    ASSERT_TRUE(dir.write_file("drive.img", first));
    ASSERT_NO_FATAL_FAILURE(attach("drive.img"));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drive_a(), {"s/*.bin"}));
    EXPECT_TRUE(proposes(1, 313)) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(press("w"));
    const std::string written_first = take_out("first-out.img");

    ASSERT_NO_FATAL_FAILURE(put_in(second));
    ASSERT_NO_FATAL_FAILURE(choose_drive("a"));
    EXPECT_TRUE(proposes(2, 293)) << "the second diskette's room\n" << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(press("m"));
    ASSERT_EQ(session->lines().back(), text::move_prompt) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(keys("y\r"));
    const std::string written_second = take_out("second-out.img");

    ASSERT_NO_FATAL_FAILURE(put_in(third));
    ASSERT_NO_FATAL_FAILURE(choose_drive("a"));
    EXPECT_TRUE(proposes(3, 313)) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(press("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(session->lines().back(), text::all_allocated) << session->screen_dump();
    session.reset();
    const std::string written_third = take_out("third-out.img");

    const std::vector<std::map<std::string, std::string>> disks{
        files_on(written_first), files_on(written_second), files_on(written_third)};
    EXPECT_EQ(disks[1].at("OLD.TXT"), testing_support::pattern_bytes(10000, 7)) << "what stood there stays";
    for (const auto& [path, bytes] : contents) {
        const std::string name = path.substr(2);
        int on = 0;
        for (std::size_t d = 0; d < disks.size(); ++d) {
            const auto at = disks[d].find(name);
            if (at == disks[d].end())
                continue;
            EXPECT_EQ(on, 0) << name << " on two diskettes";
            on = static_cast<int>(d) + 1;
            EXPECT_TRUE(at->second == bytes) << name << " differs on diskette " << on;
        }
        EXPECT_NE(on, 0) << name << " on no diskette";
        EXPECT_EQ(dir.exists(path), on != 2) << name << " on diskette " << on << ": a Move deletes only its sources";
    }
    const std::string catalog = testing_support::read_file(dir.path("zeb-catalog.tsv"));
    for (const char* serial : {"1111-1111", "2222-2222", "3333-3333"})
        EXPECT_NE(catalog.find(std::string("\t") + serial + "\t"), std::string::npos) << serial << "\n" << catalog;
}

// Refused when chosen, and asked for again: the other drive takes the
// files, the write-protected diskette is as it was, no source is lost.
TEST_F(DeviceRun, AWriteProtectedDisketteIsSaidAndTheDriveAskedForAgain)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/ONE.TXT", 3000));
    const std::string first = diskette("drive.img", "11111111");
    ASSERT_NO_FATAL_FAILURE(attach("drive.img", true));
    ASSERT_NO_FATAL_FAILURE(start(drive_a()));
    ASSERT_NO_FATAL_FAILURE(enter("s/ONE.TXT"));
    ASSERT_NO_FATAL_FAILURE(key("n"));
    const int asked = last_index();
    ASSERT_NO_FATAL_FAILURE(key("a"));
    EXPECT_EQ(lines_from(asked), (Lines{e2e::text::press + " a", "   The diskette in A: is write-protected.",
                                        e2e::text::insert(1), e2e::text::press}))
        << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(choose_drive("b"));
    ASSERT_NO_FATAL_FAILURE(press("m"));
    ASSERT_NO_FATAL_FAILURE(keys("y\r"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_TRUE(holds_bytes(dir.path("b/ONE.TXT"), bytes_of("s/ONE.TXT")));
    EXPECT_EQ(testing_support::read_file(dir.path("drive.img")), first);
}

// The diskette written as #1 put in again for #2 is said before what it is
// offered, which is what the first write left on it.
TEST_F(DeviceRun, TheSameDisketteForTheNextNumberIsSaidBeforeWhatItIsOffered)
{
    for (int i = 0; i < 6; ++i)
        ASSERT_NO_FATAL_FAILURE(make_file("s/part" + std::to_string(i) + ".bin", 60000));
    ASSERT_TRUE(dir.write_file("drive.img", diskette("one.img", "1A2B3C4D")));
    ASSERT_NO_FATAL_FAILURE(attach("drive.img"));
    ASSERT_NO_FATAL_FAILURE(reach_menu(drive_a(), {"s/*.bin"}));
    ASSERT_NO_FATAL_FAILURE(press("w"));
    const int asked = last_index();
    ASSERT_NO_FATAL_FAILURE(choose_drive("a"));
    const Lines after = lines_from(asked);
    ASSERT_GE(after.size(), 3u) << session->screen_dump();
    EXPECT_EQ(after[0], e2e::text::press + " a");
    EXPECT_EQ(after[1], "   The diskette in A: was written as #1 in this run (serial 1A2B-3C4D).");
    // What the first write left (77 units) holds none of the files left.
    ASSERT_GE(after.size(), 4u) << session->screen_dump();
    EXPECT_EQ(after[2], "***ALL Remaining Files Are Too Big For Destination Diskette #2:");
    EXPECT_EQ(after[3], where({'A', 77, 512})) << session->screen_dump();
}

} // namespace
} // namespace loop
} // namespace e2e
