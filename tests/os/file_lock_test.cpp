#include "os/file_lock.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
// The lock's holder a process of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(dir.write_file("image", "bytes"));
    }
    void TearDown() override
    {
        if (holder > 0) {
            kill(holder, SIGKILL);
            waitpid(holder, nullptr, 0);
        }
    }
    // Another process takes the lock of `path` and keeps it until killed;
    // its answer, 'y' when it holds it.
    char lock_in_another_process(const std::string& path)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return 0;
        holder = fork();
        if (holder == 0) {
            const os::LockedFile held = os::lock_file(path.c_str());
            const char answer = held.error == 0 ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1)
                _exit(1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char answer = 0;
        if (holder < 0 || read(ready[0], &answer, 1) != 1)
            answer = 0;
        close(ready[0]);
        return answer;
    }
    void end_holder()
    {
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        holder = -1;
    }
    testing_support::TempDir dir;
    pid_t holder = -1;
};

TEST_F(FileLockTest, AnotherProcesssLockIsRefusedUntilItEnds)
{
    const std::string image = dir / "image";
    ASSERT_EQ(lock_in_another_process(image), 'y');
    const os::LockedFile refused = os::lock_file(image.c_str());
    EXPECT_EQ(refused.error, EWOULDBLOCK);
    EXPECT_FALSE(refused.lock.is_held());
    end_holder();
    const os::LockedFile taken = os::lock_file(image.c_str());
    ASSERT_EQ(taken.error, 0);
    EXPECT_TRUE(taken.lock.is_held());
    EXPECT_TRUE(os::holds_file_at(taken.lock, image.c_str()));
}

// The lock goes with release() or its holder, never with another
// descriptor of the file being closed.
TEST_F(FileLockTest, HeldUntilReleasedWhateverElseOpensTheFile)
{
    const std::string image = dir / "image";
    os::LockedFile held = os::lock_file(image.c_str());
    ASSERT_EQ(held.error, 0);
    EXPECT_EQ(testing_support::read_file(image), "bytes"); // opened and closed again
    EXPECT_EQ(lock_in_another_process(image), 'n');
    end_holder();
    held.lock.release();
    EXPECT_FALSE(held.lock.is_held());
    EXPECT_EQ(lock_in_another_process(image), 'y');
}

// A writer renames a new file over the name, its lock taken before: the
// lock on the old file no longer holds the name, and the new one is locked.
TEST_F(FileLockTest, FileRenamedOverTheNameIsTheOneThatCounts)
{
    const std::string image = dir / "image";
    ASSERT_TRUE(dir.write_file("next", "new bytes"));
    os::LockedFile old_lock = os::lock_file(image.c_str());
    os::LockedFile next_lock = os::lock_file((dir / "next").c_str());
    ASSERT_EQ(old_lock.error, 0);
    ASSERT_EQ(next_lock.error, 0);
    ASSERT_EQ(std::rename((dir / "next").c_str(), image.c_str()), 0);
    EXPECT_FALSE(os::holds_file_at(old_lock.lock, image.c_str()));
    EXPECT_TRUE(os::holds_file_at(next_lock.lock, image.c_str()));
    old_lock.lock.release();
    EXPECT_EQ(lock_in_another_process(image), 'n') << "the file at the name is locked";
    end_holder();
    next_lock.lock.release();
    EXPECT_EQ(lock_in_another_process(image), 'y');
}

TEST_F(FileLockTest, MissingFileIsItsErrno)
{
    const os::LockedFile missing = os::lock_file((dir / "missing").c_str());
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.lock.is_held());
    EXPECT_FALSE(os::holds_file_at(missing.lock, (dir / "missing").c_str()));
}

} // namespace
