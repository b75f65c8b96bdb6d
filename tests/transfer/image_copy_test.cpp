// Write and Move into a diskette image: each file through a host temporary
// file into the image's root, read back before a Move may delete its
// source, the copy rules in the image's terms, and every failure reported
// in the menu's style with nothing lost.
#include "media/drives.h"
#include "transfer/bwrite.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/file_io.h"
#include "media/image_session.h"
#include "tests/support/mtools_run.h"
#include "tests/transfer/dialogue_fixture.h"
#include "transfer/bremove.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::read_file;
using testing_support::run_tool;

// The console's text with the breaks of rows that ran full (80 columns)
// taken out: the lines here are longer than a row.
std::string unwrapped(const std::string& text)
{
    std::string out;
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\n' && column == 80) {
            column = 0;
            continue;
        }
        out += c;
        column = c == '\n' ? 0 : column + 1;
    }
    return out;
}

// Drive A: is the 160K image dst/disk.img.
class ImageCopyTest : public transfer_test::DialogueTest {
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        std::string message;
        ASSERT_TRUE(testing_support::make_standard_image(image, "160K", &message)) << message;
        setenv("ZEB_DRIVE_A", image.c_str(), 1);
        media::drives_init();
        rs.drive = 1;
        rs.d = 1;
    }
    std::string copying_in(const std::string& name) const
    {
        return "\nCopying " + src + "/" + name + " to " + image + "::" + name;
    }
    std::string in_image(const std::string& name) const { return testing_support::image_file(image, name); }
    std::vector<std::string> image_names() const { return testing_support::mdir_root_names(image); }
    void expect_clean() const
    {
        std::string report;
        EXPECT_TRUE(testing_support::fsck_clean(image, &report)) << report;
        EXPECT_EQ(testing_support::names_in(dst), std::vector<std::string>{"disk.img"}) << "no temporary file left";
    }
    std::string image = dst + "/disk.img";
};

TEST_F(ImageCopyTest, WriteCopiesEachFileIntoTheImageRoot)
{
    const std::string a = testing_support::pattern_bytes(30000, 1);
    const std::string b = testing_support::pattern_bytes(513, 2);
    add("a.bin", a);
    add("A Long Name.txt", b);
    add("empty", "");
    propose_all();
    transfer_test::bwrite(rs);
    EXPECT_EQ(unwrapped(console.text()), copying_in("a.bin") + copying_in("A Long Name.txt") + copying_in("empty") + "\n");
    EXPECT_TRUE(in_image("a.bin") == a);
    EXPECT_TRUE(in_image("A Long Name.txt") == b);
    EXPECT_EQ(in_image("empty"), "");
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(rs.copies.member_copied[k]) << k;
    expect_clean();
    const media::DriveSpace space = media::getdfree(1, 1);
    EXPECT_EQ(space.free_units, 313u - 59 - 2) << "each file in whole clusters";
}

// Refused, too big for the image, and a second file of a name already
// written in this call (FAT compares without case): each reported in one
// line, not copied, and the others go in.
TEST_F(ImageCopyTest, FailedFilesAreReportedAndTheOthersGoIn)
{
    add("ok.txt", "fine");
    add("bad:name", "refused");
    add("big.bin", testing_support::pattern_bytes(200000, 3));
    add("OK.TXT", "same name");
    propose_all();
    transfer_test::bwrite(rs);
    const std::string lines = unwrapped(console.text());
    EXPECT_NE(lines.find("\n   " + image + "::bad:name: a character FAT cannot hold in the name"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("\n   " + image + "::big.bin: no space left in the image"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\n   " + image + "::OK.TXT: a file of this name was already copied"), std::string::npos)
        << lines;
    EXPECT_TRUE(rs.copies.member_copied[0]);
    EXPECT_FALSE(rs.copies.member_copied[1]);
    EXPECT_FALSE(rs.copies.member_copied[2]);
    EXPECT_FALSE(rs.copies.member_copied[3]);
    EXPECT_EQ(image_names(), std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(in_image("ok.txt"), "fine");
    expect_clean();
}

// A file of the name that stood in the image is replaced, whatever its
// case; one this run wrote is never replaced by a later call.
TEST_F(ImageCopyTest, NameStandingThereIsReplacedUnlessThisRunWroteIt)
{
    testing_support::write_file(root.path("old"), "old");
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, "-D", "o", root.path("old"), "::README.TXT"}).is_ok);
    add("readme.txt", "new");
    propose_all();
    transfer_test::bwrite(rs);
    EXPECT_TRUE(rs.copies.member_copied[0]) << unwrapped(console.text());
    EXPECT_EQ(image_names(), std::vector<std::string>{"readme.txt"});
    EXPECT_EQ(in_image("readme.txt"), "new");

    console.restart("");
    transfer_test::bwrite(rs);
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_NE(unwrapped(console.text()).find(image + "::readme.txt: a copy made earlier in this run stands there"),
              std::string::npos)
        << unwrapped(console.text());
    expect_clean();
}

// The run knows its copy by the image (its directory, its name there, its
// volume serial), not by the path that named it: another path to the same
// image still finds it after the commit gave the image a new inode; a copy
// of the image elsewhere, or a new image made at the same path, is another
// image, whose file of the name is replaced.
TEST_F(ImageCopyTest, TheRunKnowsItsCopyByTheImageNotByItsPath)
{
    add("readme.txt", "new");
    propose_all();
    transfer_test::bwrite(rs);
    ASSERT_TRUE(rs.copies.member_copied[0]) << unwrapped(console.text());
    const std::uint64_t first_inode = os::stat_path(image.c_str()).stamp.id.ino;

    fs::create_directory_symlink(dst, root.path("alias"));
    const std::string other_path = root.path("alias/disk.img");
    setenv("ZEB_DRIVE_A", other_path.c_str(), 1);
    media::drives_init();
    console.restart("");
    transfer_test::bwrite(rs);
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_NE(unwrapped(console.text()).find(other_path + "::readme.txt: a copy made earlier in this run stands there"),
              std::string::npos)
        << unwrapped(console.text());
    EXPECT_NE(os::stat_path(image.c_str()).stamp.id.ino, first_inode) << "each commit renames a new image over it";

    fs::create_directory(root.path("elsewhere"));
    const std::string copied = root.path("elsewhere/disk.img");
    fs::copy_file(image, copied);
    setenv("ZEB_DRIVE_A", copied.c_str(), 1);
    media::drives_init();
    console.restart("");
    transfer_test::bwrite(rs);
    EXPECT_TRUE(rs.copies.member_copied[0]) << "the same bytes in another directory: " << unwrapped(console.text());

    fs::remove(image);
    std::string message;
    ASSERT_TRUE(testing_support::make_standard_image(image, "160K", &message)) << message;
    testing_support::write_file(root.path("old"), "old");
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, root.path("old"), "::readme.txt"}).is_ok);
    setenv("ZEB_DRIVE_A", image.c_str(), 1);
    media::drives_init();
    console.restart("");
    transfer_test::bwrite(rs);
    EXPECT_TRUE(rs.copies.member_copied[0]) << "a new image at the same path: " << unwrapped(console.text());
    EXPECT_EQ(in_image("readme.txt"), "new");
    expect_clean();
}

TEST_F(ImageCopyTest, SourceThatIsTheImageItselfIsRefused)
{
    std::strcpy(rs.paths[1], (dst + "/*").c_str());
    testing_support::add_file(rs, "disk.img", 163840, 1);
    propose_all();
    const std::string before = read_file(image);
    transfer_test::bwrite(rs);
    EXPECT_NE(unwrapped(console.text()).find(dst + "/disk.img: source is the image itself"), std::string::npos)
        << unwrapped(console.text());
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_TRUE(read_file(image) == before);
}

// A Move deletes only the sources whose copies read back equal.
TEST_F(ImageCopyTest, MoveKeepsTheSourceWhoseCopyDidNotReadBackEqual)
{
    add("a", "aaa");
    add("b", "bbb");
    propose_all();
    media::set_image_read_back_fault(2);
    transfer_test::bwrite(rs);
    EXPECT_NE(unwrapped(console.text()).find(image + "::b: the copy read back from the image differs"), std::string::npos)
        << unwrapped(console.text());
    console.restart("y\r");
    transfer::bremove(rs);
    EXPECT_FALSE(fs::exists(src + "/a"));
    EXPECT_EQ(read_file(src + "/b"), "bbb");
    EXPECT_EQ(image_names(), std::vector<std::string>{"a"});
    expect_clean();
}

// The image takes the call's copies only at its end: when it cannot, none
// of them counts, the image is as it was, and a Move deletes nothing.
TEST_F(ImageCopyTest, FailedCommitTakesBackTheCallAndKeepsTheImage)
{
    add("a", "aaa");
    propose_all();
    const std::string before = read_file(image);
    os::set_io_fault(os::FaultCall::rename, 1, EIO); // the rename over the image
    transfer_test::bwrite(rs);
    EXPECT_NE(unwrapped(console.text()).find("\n   " + image + ": " + std::strerror(EIO)), std::string::npos) << unwrapped(console.text());
    console.restart("y\r");
    transfer::bremove(rs);
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_EQ(read_file(src + "/a"), "aaa");
    EXPECT_TRUE(read_file(image) == before);
    expect_clean();
}

// A declined retry ends the program: the copies made before it stay in
// the image, as they do in a directory.
TEST_F(ImageCopyTest, DeclinedRetryKeepsTheEarlierCopiesInTheImage)
{
    add("big", std::string(3000, 'b'));
    add("gone", "g");
    propose_all();
    fs::remove(src + "/gone");
    console.restart("n");
    EXPECT_THROW(transfer_test::bwrite(rs), testing_support::ProcessEnded);
    EXPECT_EQ(image_names(), std::vector<std::string>{"big"}) << unwrapped(console.text());
    EXPECT_EQ(in_image("big"), std::string(3000, 'b'));
    expect_clean();
}

// The directory beside the image not synced: the call's copies are taken
// back, so the image must not take them either.
TEST_F(ImageCopyTest, FailedDirectorySyncKeepsTheImageAsItWas)
{
    add("a", "aaa");
    propose_all();
    const std::string before = read_file(image);
    os::set_io_fault(os::FaultCall::dir_fsync, 1, EIO);
    transfer_test::bwrite(rs);
    EXPECT_NE(unwrapped(console.text()).find("\n   " + dst + ": " + std::strerror(EIO)), std::string::npos)
        << unwrapped(console.text());
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_TRUE(read_file(image) == before);
    expect_clean();
}

// The names DOS keeps for its devices: mtools skips them without a word,
// which once read as a clash with another file; now they are refused for
// what they are, before any program runs. With an extension they are names.
TEST_F(ImageCopyTest, DeviceNamesAreRefusedForWhatTheyAre)
{
    add("CON", "console");
    add("nul", "nothing");
    add("Lpt1", "printer");
    add("con.txt", "text");
    propose_all();
    transfer_test::bwrite(rs);
    const std::string lines = unwrapped(console.text());
    for (const char* name : {"CON", "nul", "Lpt1"}) {
        EXPECT_NE(lines.find("\n   " + image + "::" + name + ": a name DOS keeps for a device"), std::string::npos)
            << name << lines;
    }
    EXPECT_EQ(lines.find("holds this name"), std::string::npos) << lines;
    EXPECT_TRUE(rs.copies.member_copied[3]);
    EXPECT_EQ(image_names(), std::vector<std::string>{"con.txt"});
    expect_clean();
}

// An image of two names is not written (a rename would split them): one
// line says so, nothing counts as copied, and both names keep the image.
TEST_F(ImageCopyTest, ImageOfTwoHardLinksIsNotWrittenAndSaysWhy)
{
    add("a", "aaa");
    propose_all();
    fs::create_hard_link(image, root.path("other.img"));
    const std::string before = read_file(image);
    transfer_test::bwrite(rs);
    EXPECT_EQ(unwrapped(console.text()), "\n   " + image + ": the image has 2 hard links, which writing it would split\n");
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_TRUE(read_file(image) == before);
    EXPECT_TRUE(fs::equivalent(image, root.path("other.img")));
}

// The image's temporary copy that can be neither renamed nor removed is
// named when it happens, after the line of the failed commit.
TEST_F(ImageCopyTest, TemporaryCopyOfTheImageLeftIsNamedAtOnce)
{
    add("a", "aaa");
    propose_all();
    const std::string before = read_file(image);
    os::set_io_fault(os::FaultCall::rename, 1, EACCES);
    os::set_io_fault(os::FaultCall::unlink, 2, EACCES); // the host file's, then the image's copy
    transfer_test::bwrite(rs);
    const std::string lines = unwrapped(console.text());
    std::vector<std::string> left;
    for (const std::string& name : testing_support::names_in(dst)) {
        if (name != "disk.img")
            left.push_back(name);
    }
    ASSERT_EQ(left.size(), 1u) << lines;
    const std::string tail = "\n   " + image + ": " + std::strerror(EACCES) + "\n   Temporary copy " + dst + "/" +
        left[0] + " cannot be removed: " + std::strerror(EACCES) + "\n";
    EXPECT_EQ(lines.substr(lines.size() - std::min(lines.size(), tail.size())), tail) << lines;
    EXPECT_FALSE(rs.copies.member_copied[0]);
    EXPECT_TRUE(read_file(image) == before);
}

} // namespace
