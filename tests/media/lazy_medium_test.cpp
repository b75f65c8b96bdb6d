// A numbered medium that is not there yet: the drive offers a fresh one's
// room, and the medium comes into being only with a call that keeps a copy
// in it; a call that keeps none leaves nothing behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "media/drives.h"
#include "os/file_io.h"
#include "tests/support/drive_settings.h"
#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace {

// Notes the member number of each copy reported as kept, so that a test can compare them with the
// numbers it passed to put().
class Kept final : public media::CallListener {
public:
    void kept(int member, const media::CopyId&) override { members.push_back(member); }
    void named(int, const char*) override {}
    void lost(int, const media::Failure&) override { ++lost_count; }
    void temp_left(const char*, const char*, int) override {}
    bool is_watched() override { return false; }
    std::vector<int> members;
    int lost_count = 0;
};

// One kind of medium: drive is the numbered template and medium the path it gives for number 1, so
// ## becomes 01 and #### becomes 0001.
struct LazyCase {
    const char* name;
    const char* drive;  // under the test's directory
    const char* medium; // the first diskette's
    bool is_image;
};

// googletest finds this by argument-dependent lookup and prints the case's name in its messages,
// where it would otherwise dump the struct's bytes.
void PrintTo(const LazyCase& c, std::ostream* os) { *os << c.name; }

class LazyMedium : public ::testing::TestWithParam<LazyCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty()) << std::strerror(errno);
        // Media are made in a directory of their own, so that a test can list out and count
        // nothing but what the medium left there.
        ASSERT_TRUE(dir.make_dir("out"));
        setenv("ZEB_DRIVE_A", dir.path(GetParam().drive).c_str(), 1);
        setenv("ZEB_FORMAT_A", "160K", 1);
        media::drives_init();
        const media::DriveSpace space = media::getdfree(1, 1);
        ASSERT_EQ(space.status, media::DriveSpace::ok) << space.message;
        // A 160K diskette has 320 sectors; 1 boot sector, 2 for the FATs and 4 for the 64 root
        // entries of 32 bytes leave 313, one sector to a unit.
        EXPECT_EQ(space.free_units, 313u);
        ASSERT_FALSE(dir.exists(GetParam().medium)) << "made by the query";
        medium = media::medium_of(1, 1);
        ASSERT_NE(medium, nullptr);
    }
    void TearDown() override { media::drives_init(); }

    // One copy of `bytes` to `name`: false when the medium refused it.
    bool copy(const char* name, const std::string& bytes)
    {
        media::CopyFile file = medium->open_copy(name, 0644);
        if (file.error != 0)
            return false;
        // From here the open copy must be handed back one way or the other: drop() after a failed
        // write, put() after a full one.
        if (os::write_full(file.fd.get(), bytes.data(), bytes.size()) != 0) {
            medium->drop(file);
            return false;
        }
        return !media::is_failure(medium->put(0, file, name, 0));
    }

    testing_support::SavedDriveSettings saved;
    testing_support::TempDir dir;
    // Borrowed from medium_of(); the fixture does not delete it.
    media::Medium* medium = nullptr;
    Kept listener;
};

TEST_P(LazyMedium, IsMadeByACallThatKeepsACopy)
{
    ASSERT_FALSE(media::is_failure(medium->begin_call(listener)));
    ASSERT_TRUE(copy("KEPT.TXT", "kept"));
    media::CallEnd end{};
    ASSERT_TRUE(medium->end_call(end)) << media::failure_text(end.why);
    // copy() gave put() the member number 0, and the listener has heard of it by the time
    // end_call() returns.
    EXPECT_EQ(listener.members, (std::vector<int>{0}));
    const std::string path = dir.path(GetParam().medium);
    if (GetParam().is_image) {
        bool is_read = false;
        EXPECT_EQ(testing_support::image_file(path, "KEPT.TXT", &is_read), "kept");
        EXPECT_TRUE(is_read);
        EXPECT_TRUE(testing_support::fsck_clean(path));
    } else {
        EXPECT_EQ(testing_support::read_file(path + "/KEPT.TXT"), "kept");
    }
    EXPECT_EQ(testing_support::names_in(dir.path("out")).size(), 1u) << "nothing else beside it";
}

TEST_P(LazyMedium, IsNotMadeByACallThatKeepsNone)
{
    ASSERT_FALSE(media::is_failure(medium->begin_call(listener)));
    media::CopyFile file = medium->open_copy("GONE.TXT", 0644);
    ASSERT_EQ(file.error, 0);
    medium->drop(file); // the copy failed
    media::CallEnd end{};
    EXPECT_TRUE(medium->end_call(end));
    EXPECT_TRUE(listener.members.empty());
    // A copy that was opened and then dropped leaves neither the medium nor a temporary file.
    EXPECT_TRUE(testing_support::names_in(dir.path("out")).empty());

    // Asked for again, it is still to be made, and a later call makes it.
    EXPECT_EQ(media::getdfree(1, 1).status, media::DriveSpace::ok);
    EXPECT_FALSE(dir.exists(GetParam().medium));
    ASSERT_FALSE(media::is_failure(medium->begin_call(listener)));
    ASSERT_TRUE(copy("LATER.TXT", "later"));
    ASSERT_TRUE(medium->end_call(end));
    EXPECT_TRUE(dir.exists(GetParam().medium));
}

TEST_P(LazyMedium, ACallWithNoCopyAtAllMakesNothing)
{
    ASSERT_FALSE(media::is_failure(medium->begin_call(listener)));
    media::CallEnd end{};
    EXPECT_TRUE(medium->end_call(end));
    EXPECT_TRUE(testing_support::names_in(dir.path("out")).empty());
}

// Runs each test above for a directory and for an image file; the lambda makes the case's name the
// end of the test's name, as in Kinds/LazyMedium.IsMadeByACallThatKeepsACopy/Image.
INSTANTIATE_TEST_SUITE_P(Kinds, LazyMedium,
                         ::testing::Values(LazyCase{"Directory", "out/disk##", "out/disk01", false},
                                           LazyCase{"Image", "out/DSKA####.IMG", "out/DSKA0001.IMG", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
