#include "media/image_session.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h> // geteuid

#include "os/cleanup.h"
#include "os/file_lock.h"
#include "os/file_search.h"
#include "os/file_io.h"
#include "os/temp_files.h"
#include "os/io_faults.h"
#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using media::ImageStatus;
using testing_support::image_file;
using testing_support::mdir_root_names;
using testing_support::run_tool;

class ImageSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()) << std::strerror(errno); }
    void TearDown() override
    {
        os::disarm_io_faults();
        media::image_abandon();
        media::image_left_temp();
    }

    // A fresh image of `format` in the scratch directory.
    std::string fresh_image(const char* format, const std::string& name = "disk.img")
    {
        std::string message;
        const std::string path = dir_ / name;
        EXPECT_TRUE(testing_support::make_standard_image(path, format, &message)) << message;
        return path;
    }
    std::string host_file(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir_ / ("host-" + name);
        EXPECT_TRUE(testing_support::write_file(path, bytes));
        return path;
    }
    static void expect_clean(const std::string& image)
    {
        std::string report;
        EXPECT_TRUE(testing_support::fsck_clean(image, &report)) << report;
    }
    testing_support::TempDir dir_;
};

TEST_F(ImageSessionTest, FilesPutAndCommittedAreThereByteForByte)
{
    const std::string image = fresh_image("1.44M");
    struct {
        const char* name;
        std::string bytes;
    } const files[] = {
        {"readme.txt", "hello\r\nworld\n"},
        {"A Long Name With Spaces.text", testing_support::pattern_bytes(100000, 1)},
        {"\xc3\x9c" "n\xc3\xaf" "code \xc3\xa9.txt", testing_support::pattern_bytes(513, 2)},
        {"a1.txt", "one"},
        {"a[1].txt", "bracketed"},
        {"b]x [y].dat", testing_support::pattern_bytes(4096, 3)},
        {"empty", ""},
        {"-starts-with-dash", "dash"},
    };
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    for (const auto& f : files) {
        const ImageStatus put = media::image_put(host_file("f", f.bytes).c_str(), f.name);
        EXPECT_EQ(put.kind, ImageStatus::ok) << f.name << ": " << media::image_status_text(put);
    }
    EXPECT_EQ(mdir_root_names(image), std::vector<std::string>{}) << "the image itself waits for the commit";
    ASSERT_EQ(media::image_commit().kind, ImageStatus::ok);
    for (const auto& f : files) {
        EXPECT_TRUE(image_file(image, f.name) == f.bytes) << f.name;
    }
    EXPECT_EQ(mdir_root_names(image).size(), std::size(files));
    expect_clean(image);
    EXPECT_EQ(testing_support::names_in(dir_.path()), (std::vector<std::string>{"disk.img", "host-f"}))
        << "no temporary copy is left";
}

TEST_F(ImageSessionTest, SameNameInAnyCaseIsReplacedOnceTheNewCopyReadsBack)
{
    const std::string image = fresh_image("720K");
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, host_file("old", "old bytes"), "::README.TXT"}).is_ok);
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    bool is_there = false;
    char stored[os::kNameBytes];
    ASSERT_EQ(media::image_find("readme.TXT", &is_there, stored).kind, ImageStatus::ok);
    EXPECT_TRUE(is_there);
    EXPECT_STREQ(stored, "README.TXT");
    ASSERT_EQ(media::image_find("readme.txt.", &is_there, stored).kind, ImageStatus::ok);
    EXPECT_FALSE(is_there);

    EXPECT_EQ(media::image_put(host_file("new", "new bytes").c_str(), "readme.txt").kind, ImageStatus::ok);
    ASSERT_EQ(media::image_commit().kind, ImageStatus::ok);
    EXPECT_EQ(mdir_root_names(image), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(image_file(image, "README.TXT"), "new bytes");
    expect_clean(image);
}

TEST_F(ImageSessionTest, AbandonedSessionLeavesTheImageAsItWas)
{
    const std::string image = fresh_image("360K");
    const std::string before = testing_support::read_file(image);
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    EXPECT_EQ(media::image_put(host_file("x", "x").c_str(), "x.txt").kind, ImageStatus::ok);
    media::image_abandon();
    EXPECT_EQ(testing_support::read_file(image), before);
    EXPECT_EQ(testing_support::names_in(dir_.path()), (std::vector<std::string>{"disk.img", "host-x"}));
    EXPECT_EQ(media::image_commit().kind, ImageStatus::no_session);
}

// The temporary copy is locked and registered as a file's copy is: another
// run's sweep leaves it, a signal's clean-up removes it.
TEST_F(ImageSessionTest, TemporaryCopyIsLockedAndRemovedOnASignal)
{
    const std::string image = fresh_image("160K");
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    EXPECT_EQ(testing_support::names_in(dir_.path()).size(), 2u);
    const os::StaleTemps swept = os::remove_stale_temps(dir_.path().c_str());
    EXPECT_EQ(swept.removed, 0);
    EXPECT_EQ(testing_support::names_in(dir_.path()).size(), 2u);
    os::remove_temp_file();
    EXPECT_EQ(testing_support::names_in(dir_.path()), std::vector<std::string>{"disk.img"});
}

// A full image, a full root and a name taken by another file's short name
// are reported, and what the image held stays as it was, a file of the
// same name included.
TEST_F(ImageSessionTest, FailedPutsLeaveTheRootAsItWas)
{
    const std::string image = fresh_image("160K");
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, host_file("keep", "kept"), "::keep.bin"}).is_ok);
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, host_file("long", "long"), "::A Long Name.text"}).is_ok);
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    const std::string too_big = host_file("big", testing_support::pattern_bytes(313 * 512, 4));
    EXPECT_EQ(media::image_put(too_big.c_str(), "big.bin").kind, ImageStatus::image_full);
    EXPECT_EQ(media::image_put(too_big.c_str(), "keep.bin").kind, ImageStatus::image_full);
    EXPECT_EQ(media::image_put(host_file("alias", "alias").c_str(), "ALONGN~1.TEX").kind, ImageStatus::name_taken);
    const std::string small = host_file("small", "s");
    int put = 0;
    ImageStatus last{};
    for (; put < 80; ++put) {
        last = media::image_put(small.c_str(), ("f" + std::to_string(put) + ".txt").c_str());
        if (last.kind != ImageStatus::ok)
            break;
    }
    EXPECT_EQ(last.kind, ImageStatus::root_full) << media::image_status_text(last);
    EXPECT_EQ(put, 64 - 4) << "the root of a 160K diskette has 64 entries; the long name takes three";
    ASSERT_EQ(media::image_commit().kind, ImageStatus::ok);
    EXPECT_EQ(image_file(image, "keep.bin"), "kept");
    EXPECT_EQ(image_file(image, "A Long Name.text"), "long");
    EXPECT_EQ(image_file(image, "big.bin"), "<missing>");
    expect_clean(image);
}

// A copy that does not read back equal is taken out again; a file of its
// name that stood there before is back under its name.
TEST_F(ImageSessionTest, CopyThatDoesNotReadBackEqualLeavesTheRootAsItWas)
{
    const std::string image = fresh_image("720K");
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, host_file("old", "old bytes"), "::Same.txt"}).is_ok);
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    media::set_image_read_back_fault(1);
    EXPECT_EQ(media::image_put(host_file("new", "new bytes").c_str(), "same.TXT").kind, ImageStatus::differs);
    media::set_image_read_back_fault(1);
    EXPECT_EQ(media::image_put(host_file("other", "other").c_str(), "other.txt").kind, ImageStatus::differs);
    ASSERT_EQ(media::image_commit().kind, ImageStatus::ok);
    EXPECT_EQ(mdir_root_names(image), std::vector<std::string>{"Same.txt"});
    EXPECT_EQ(image_file(image, "Same.txt"), "old bytes");
    expect_clean(image);
}

TEST_F(ImageSessionTest, DirectoryOfTheNameIsNeverReplaced)
{
    const std::string image = fresh_image("720K");
    ASSERT_TRUE(run_tool({"mmd", "-i", image, "::Sub"}).is_ok);
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    const ImageStatus put = media::image_put(host_file("f", "file").c_str(), "SUB");
    EXPECT_EQ(put.kind, ImageStatus::system);
    EXPECT_EQ(put.error, EISDIR);
    ASSERT_EQ(media::image_commit().kind, ImageStatus::ok);
    EXPECT_EQ(mdir_root_names(image), std::vector<std::string>{"Sub/"});
    expect_clean(image);
}

TEST_F(ImageSessionTest, NamesFatCannotHoldAreRefusedBeforeAnythingRuns)
{
    const char* const names[] = {
        "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a:b", "a\\b", "a/b", "tab\tname", "bad\xff", "",
        "..", "dot.", "space ",
    };
    // No session: a name refused at once needs none.
    for (const char* name : names) {
        const ImageStatus status = media::image_put("/nonexistent", name);
        EXPECT_EQ(status.kind, ImageStatus::bad_name) << name;
        EXPECT_STRNE(media::image_status_text(status), "") << name;
    }
    EXPECT_EQ(media::image_put("/nonexistent", "fine.txt").kind, ImageStatus::no_session);
}

TEST_F(ImageSessionTest, BeginNeedsAnImageFile)
{
    EXPECT_EQ(media::image_begin((dir_ / "missing.img").c_str()).error, ENOENT);
    fs::create_directory(dir_ / "d.img");
    EXPECT_EQ(media::image_begin((dir_ / "d.img").c_str()).error, EISDIR);
    EXPECT_EQ(testing_support::names_in(dir_.path()), std::vector<std::string>{"d.img"});
    if (geteuid() != 0) { // root may write any file
        const std::string image = fresh_image("160K", "ro.img");
        fs::permissions(image, fs::perms::owner_read);
        EXPECT_EQ(media::image_begin(image.c_str()).error, EACCES) << "a read-only image is never replaced";
    }
}

// An image reached through a link is written where the link points, and
// the link stays a link; the image keeps its own mode.
TEST_F(ImageSessionTest, LinkedImageIsWrittenInPlaceWithItsMode)
{
    const std::string image = fresh_image("160K");
    ASSERT_EQ(chmod(image.c_str(), 0664), 0);
    const mode_t umask_before = umask(022);
    const std::string link = dir_.path() + "/link.img";
    fs::create_symlink(image, link);
    ASSERT_EQ(media::image_begin(link.c_str()).kind, ImageStatus::ok);
    EXPECT_EQ(media::image_put(host_file("x", "xx").c_str(), "x.txt").kind, ImageStatus::ok);
    EXPECT_EQ(media::image_commit().kind, ImageStatus::ok);
    umask(umask_before);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(image_file(image, "x.txt"), "xx");
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    expect_clean(image);
}

// mtools takes no lock: a file another program puts into the image while a
// session works on its copy would be lost at the rename. The commit sees
// the image changed and keeps it as the other program left it.
TEST_F(ImageSessionTest, ImageChangedDuringTheSessionIsKeptAndTheCopiesAreNot)
{
    const std::string image = fresh_image("720K");
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    EXPECT_EQ(media::image_put(host_file("mine", "mine").c_str(), "mine.txt").kind, ImageStatus::ok);
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, host_file("theirs", "theirs"), "::THEIRS.TXT"}).is_ok);
    const std::string theirs = testing_support::read_file(image);
    const ImageStatus committed = media::image_commit();
    EXPECT_EQ(committed.kind, ImageStatus::refused);
    EXPECT_STREQ(media::image_status_text(committed),
                 "changed by another program during the copy; none of these copies is made");
    EXPECT_TRUE(testing_support::read_file(image) == theirs);
    EXPECT_EQ(mdir_root_names(image), std::vector<std::string>{"THEIRS.TXT"});
    EXPECT_EQ(testing_support::names_in(dir_.path()),
              (std::vector<std::string>{"disk.img", "host-mine", "host-theirs"}));
    EXPECT_EQ(media::image_commit().kind, ImageStatus::no_session);
}

// The image's lock passes with the commit to the new image: the copy locked
// before the rename, so no other locker ever holds the image at the name.
TEST_F(ImageSessionTest, CommitPassesTheImagesLockToTheNewImage)
{
    const std::string image = fresh_image("160K");
    os::LockedFile held = os::lock_file(image.c_str());
    ASSERT_EQ(held.error, 0);
    const os::FileId old_image = held.lock.file();
    EXPECT_EQ(os::lock_file(image.c_str()).error, EWOULDBLOCK);
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    EXPECT_EQ(media::image_put(host_file("x", "x").c_str(), "x.txt").kind, ImageStatus::ok);
    ASSERT_EQ(media::image_commit(held.lock).kind, ImageStatus::ok);
    EXPECT_NE(held.lock.file(), old_image) << "the new image has its own inode";
    EXPECT_TRUE(os::holds_file_at(held.lock, image.c_str()));
    EXPECT_EQ(os::lock_file(image.c_str()).error, EWOULDBLOCK);
    held.lock.release();
    os::LockedFile after = os::lock_file(image.c_str());
    EXPECT_EQ(after.error, 0);
    EXPECT_EQ(image_file(image, "x.txt"), "x");
}

// Where the copy's lock cannot be had before the rename (flock made of
// byte-range locks, as on NFS, meets the copy's own lock), the commit is
// made all the same and the new image locked after it, unless another
// holds it by then: then the lock is not claimed.
TEST_F(ImageSessionTest, CommitGoesOnWhenTheCopysLockIsRefused)
{
    const std::string image = fresh_image("160K");
    os::LockedFile held = os::lock_file(image.c_str());
    ASSERT_EQ(held.error, 0);
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    EXPECT_EQ(media::image_put(host_file("x", "x").c_str(), "x.txt").kind, ImageStatus::ok);
    std::string temp;
    for (const std::string& name : testing_support::names_in(dir_.path())) {
        if (os::is_temp_name(name.c_str()))
            temp = name;
    }
    ASSERT_FALSE(temp.empty());
    os::LockedFile other = os::lock_file((dir_ / temp).c_str());
    ASSERT_EQ(other.error, 0);
    ASSERT_EQ(media::image_commit(held.lock).kind, ImageStatus::ok);
    EXPECT_EQ(image_file(image, "x.txt"), "x");
    EXPECT_FALSE(held.lock.is_held()) << "the new image's lock is another's";
    EXPECT_TRUE(os::holds_file_at(other.lock, image.c_str()));
}

// Root writing a user's image leaves it the user's, group and mode as they
// were (the set-group-id bit included).
TEST_F(ImageSessionTest, ImageKeepsItsOwnerGroupAndMode)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const std::string image = fresh_image("160K");
    ASSERT_EQ(chown(image.c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod(image.c_str(), 02640), 0);
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    EXPECT_EQ(media::image_put(host_file("x", "x").c_str(), "x.txt").kind, ImageStatus::ok);
    ASSERT_EQ(media::image_commit().kind, ImageStatus::ok);
    struct stat st {};
    ASSERT_EQ(stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    EXPECT_EQ(st.st_mode & 07777, 02640u);
    EXPECT_EQ(image_file(image, "x.txt"), "x");
}

// A rename over one name of an image of two would leave the other with the
// old image: such an image is not written, and both names stay one file.
TEST_F(ImageSessionTest, ImageOfSeveralHardLinksIsNotWritten)
{
    const std::string image = fresh_image("160K");
    const std::string other = dir_ / "other.img";
    fs::create_hard_link(image, other);
    const std::string before = testing_support::read_file(image);
    const ImageStatus begun = media::image_begin(image.c_str());
    EXPECT_EQ(begun.kind, ImageStatus::refused);
    EXPECT_STREQ(media::image_status_text(begun), "the image has 2 hard links, which writing it would split");
    EXPECT_TRUE(testing_support::read_file(image) == before);
    EXPECT_EQ(fs::hard_link_count(image), 2u);
    EXPECT_TRUE(fs::equivalent(image, other));
    EXPECT_EQ(testing_support::names_in(dir_.path()), (std::vector<std::string>{"disk.img", "other.img"}));
}

// The session's temporary copy that cannot be removed is told once, with its
// directory, name and reason.
TEST_F(ImageSessionTest, TemporaryCopyThatCannotBeRemovedIsTold)
{
    const std::string image = fresh_image("160K");
    ASSERT_EQ(media::image_begin(image.c_str()).kind, ImageStatus::ok);
    std::vector<std::string> names = testing_support::names_in(dir_.path());
    ASSERT_EQ(names.size(), 2u);
    const std::string temp = names[0] == "disk.img" ? names[1] : names[0];
    os::set_io_fault(os::FaultCall::unlink, 1, EROFS);
    media::image_abandon();
    const media::LeftTemp left = media::image_left_temp();
    EXPECT_EQ(left.error, EROFS);
    EXPECT_EQ(std::string(left.dir), dir_.path() + "/");
    EXPECT_EQ(std::string(left.name), temp);
    EXPECT_EQ(media::image_left_temp().error, 0) << "told once";
    EXPECT_TRUE(fs::exists(dir_ / temp));
}

} // namespace
