/*
 * Makes and removes os::ScratchDir directories under a TMPDIR set for the test, following one
 * object through make, a second make, remove and a repeated remove. The environment is shared by
 * the whole process, so TmpdirSetting changes it in its constructor and restores it in its
 * destructor, which also holds when an assertion ends the test early.
 */
#include "os/scratch_dir.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;

// TMPDIR for the test's time, put back after it.
class TmpdirSetting {
public:
    explicit TmpdirSetting(const std::string& value)
    {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        // Copied because the pointer from getenv may no longer hold once setenv changes the
        // variable.
        old_ = had_ ? old : "";
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~TmpdirSetting()
    {
        // A variable that was unset is unset again, since an empty TMPDIR is not the same as none.
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool had_;
    std::string old_;
};

TEST(ScratchDir, APrivateDirectoryUnderTmpdirGoneWithItsFiles)
{
    testing_support::TempDir dir;
    // The order of declaration matters: `scratch` is destroyed first, then TMPDIR is restored, and
    // the directory around them goes last.
    const TmpdirSetting tmpdir(dir.path());
    os::ScratchDir scratch;
    EXPECT_FALSE(scratch.is_made());
    ASSERT_EQ(scratch.make(), 0);
    ASSERT_TRUE(scratch.is_made());
    const std::string first = scratch.path();
    // Searching backwards from position 0 can match only at the start, so this asks for the
    // prefix.
    EXPECT_EQ(first.rfind(dir.path() + "/zeb-check-", 0), 0u) << first;
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(testing_support::write_file(first + "/a", "a"));
    // A file with a leading dot, easily missed when a directory is emptied, would keep it from
    // being removed.
    ASSERT_TRUE(testing_support::write_file(first + "/.b", "b"));

    ASSERT_EQ(scratch.make(), 0) << "a new one, the old one removed";
    EXPECT_FALSE(fs::exists(first));
    const std::string second = scratch.path();
    ASSERT_TRUE(testing_support::write_file(second + "/c", "c"));
    EXPECT_EQ(scratch.remove(), 0);
    EXPECT_FALSE(scratch.is_made());
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(scratch.remove(), 0) << "safe to repeat";
}

TEST(ScratchDir, AMissingTmpdirIsTheErrorOfItsMaking)
{
    testing_support::TempDir dir;
    const TmpdirSetting tmpdir(dir.path("missing"));
    os::ScratchDir scratch;
    EXPECT_EQ(scratch.make(), ENOENT);
    EXPECT_FALSE(scratch.is_made());
}

} // namespace
