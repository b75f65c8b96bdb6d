// Temporary copies: made hidden and registered for removal by a signal,
// committed under their name, and the stale ones of a killed run swept.
#include "os/temp_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
// A second process holding a lock, a FIFO, and descriptors of the test's own.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/cleanup.h"
#include "os/directories.h"
#include "os/file_search.h"
#include "tests/os/file_io_fixture.h"
#include "os/io_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::discard;
using testing_support::FileIoTest;

TEST_F(FileIoTest, TempFilesAreUniqueHiddenAndEachIsRegistered)
{
    os::TempFile a = os::create_temp_file(open_dir(dir.path()), 0644);
    os::TempFile b = os::create_temp_file(open_dir(dir.path() + "/"), 0644);
    ASSERT_EQ(a.error, 0);
    ASSERT_EQ(b.error, 0);
    EXPECT_STRNE(a.name, b.name);
    EXPECT_EQ(std::strchr(a.name, '/'), nullptr);
    EXPECT_EQ(a.name[0], '.');
    std::vector<std::string> both{a.name, b.name};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(testing_support::names_in(dir.path()), both);

    // A file made the ordinary way gets 0666 less the umask, as the temp must.
    testing_support::write_file(dir.path("plain"), "");
    EXPECT_EQ(fs::status(dir.path(a.name)).permissions(), fs::status(dir.path("plain")).permissions());

    os::remove_temp_file(); // what a signal handler does
    EXPECT_FALSE(fs::exists(dir.path(a.name)));
    EXPECT_FALSE(fs::exists(dir.path(b.name)));
    EXPECT_EQ(b.fd.close(), 0);
    EXPECT_EQ(discard(dirs[0].get(), a), ENOENT);
    EXPECT_EQ(discard(dirs[1].get(), b), ENOENT);
}

// As many as a call keeps at once are registered, and a signal removes them
// all; a file given up is forgotten, and the next one takes its place.
TEST_F(FileIoTest, EveryTemporaryFileOfACallIsRemovedBySignal)
{
    const int dir_fd = open_dir(dir.path());
    std::vector<os::TempFile> temps;
    for (int k = 0; k < os::kMaxTempFiles; ++k) {
        temps.push_back(os::create_temp_file(dir_fd, 0644));
        ASSERT_EQ(temps.back().error, 0) << k;
    }
    EXPECT_EQ(discard(dir_fd, temps[3]), 0);
    temps[3] = os::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(temps[3].error, 0);
    EXPECT_EQ(testing_support::names_in(dir.path()).size(), static_cast<std::size_t>(os::kMaxTempFiles));
    os::remove_temp_file();
    EXPECT_TRUE(testing_support::names_in(dir.path()).empty());
    for (os::TempFile& t : temps) {
        EXPECT_EQ(discard(dir_fd, t), ENOENT);
    }
}

TEST_F(FileIoTest, TempFileInADirectoryRemovedSinceItsOpenIsAnError)
{
    fs::create_directory(dir.path("d"));
    const int dir_fd = open_dir(dir.path("d"));
    fs::remove(dir.path("d"));
    os::TempFile t = os::create_temp_file(dir_fd, 0644);
    EXPECT_EQ(t.error, ENOENT);
    EXPECT_FALSE(t.fd.is_open());
}

TEST_F(FileIoTest, CommitReplacesASymbolicLinkNotItsTarget)
{
    testing_support::write_file(dir.path("target"), "target");
    fs::create_symlink(dir.path("target"), dir.path("name"));
    const int dir_fd = open_dir(dir.path());
    os::TempFile t = os::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(t.error, 0);
    ASSERT_EQ(os::write_full(t.fd.get(), "copy", 4), 0);
    ASSERT_EQ(t.fd.close(), 0);
    ASSERT_EQ(os::commit_temp_file(dir_fd, t.name, "name"), 0);

    EXPECT_FALSE(fs::is_symlink(dir.path("name")));
    EXPECT_EQ(testing_support::read_file(dir.path("name")), "copy");
    EXPECT_EQ(testing_support::read_file(dir.path("target")), "target");
    EXPECT_FALSE(fs::exists(dir.path(t.name)));
    os::remove_temp_file(); // forgotten at the commit: must not touch the name
    EXPECT_TRUE(fs::exists(dir.path("name")));
}

// The registration holds the directory, not a path: the removal and the
// rename still find the file after its directory was renamed.
TEST_F(FileIoTest, TempFileIsFoundThroughItsDirectoryNotItsPath)
{
    fs::create_directory(dir.path("d"));
    const int dir_fd = open_dir(dir.path("d"));
    os::TempFile removed = os::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(removed.error, 0);
    fs::rename(dir.path("d"), dir.path("e"));
    os::remove_temp_file();
    EXPECT_TRUE(testing_support::names_in(dir.path("e")).empty());
    EXPECT_EQ(removed.fd.close(), 0);

    os::TempFile kept = os::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(kept.error, 0);
    fs::rename(dir.path("e"), dir.path("f"));
    ASSERT_EQ(kept.fd.close(), 0);
    ASSERT_EQ(os::commit_temp_file(dir_fd, kept.name, "name"), 0);
    EXPECT_EQ(os::sync_directory(dir_fd), 0);
    EXPECT_EQ(testing_support::names_in(dir.path("f")), std::vector<std::string>{"name"});
}

struct NameCase {
    const char* name;
    bool is_temp;
};
std::ostream& operator<<(std::ostream& os, const NameCase& c) { return os << c.name; }

const NameCase kNames[] = {
    {".zeb-12-3.tmp", true},
    {".zeb-1-0.tmp", true},
    {".zeb-4194304-4294967295.tmp", true},
    {".zeb-9223372036854775807-7.tmp", true},
    {".zeb-12-3.tmp~", false},
    {".zeb-12-3.tmpx", false},
    {".zeb-12-3.TMP", false},
    {".ZEB-12-3.tmp", false},
    {"zeb-12-3.tmp", false},
    {"..zeb-12-3.tmp", false},
    {".zeb-12-3.tmp.keep", false},
    {".zeb-12.tmp", false},
    {".zeb--3.tmp", false},
    {".zeb-12-.tmp", false},
    {".zeb-012-3.tmp", false},
    {".zeb-12-03.tmp", false},
    {".zeb-0-3.tmp", false},
    {".zeb-+12-3.tmp", false},
    {".zeb- 12-3.tmp", false},
    {".zeb-a-3.tmp", false},
    {".zeb-12-3-4.tmp", false},
    {".zeb-12-4294967296.tmp", false},
    {".zeb-9223372036854775808-1.tmp", false},
    {".zeb-12-3.tm", false},
    {".zeb-12-3", false},
};

class TempNameTest : public FileIoTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TempNameTest, OnlyTheNamesTheCopyMakesMatch)
{
    EXPECT_EQ(os::is_temp_name(GetParam().name), GetParam().is_temp);
}

INSTANTIATE_TEST_SUITE_P(Names, TempNameTest, ::testing::ValuesIn(kNames));

TEST_F(FileIoTest, NamesMadeByTheCopyMatch)
{
    const int dir_fd = open_dir(dir.path());
    for (int i = 0; i < 3; ++i) {
        os::TempFile t = os::create_temp_file(dir_fd, 0644);
        ASSERT_EQ(t.error, 0);
        EXPECT_TRUE(os::is_temp_name(t.name)) << t.name;
        EXPECT_EQ(discard(dir_fd, t), 0);
    }
}

class StaleSweepTest : public FileIoTest {
protected:
    os::StaleTemps sweep() { return os::remove_stale_temps(dir.path().c_str()); }
    // A file of `bytes` bytes at `name` in the directory, open for writing
    // on a description of its own; -1 when that failed.
    int open_new(const std::string& name, std::size_t bytes)
    {
        testing_support::write_file(dir / name, std::string(bytes, 'x'));
        const int fd = open((dir / name).c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        return fd;
    }
    void expect_counts(const os::StaleTemps& got, int removed, std::uint64_t bytes, int kept = 0)
    {
        EXPECT_EQ(got.removed, removed);
        EXPECT_EQ(got.bytes, bytes);
        EXPECT_EQ(got.kept, kept);
    }
};

TEST_F(StaleSweepTest, RemovesOnlyFilesOfTheExactPattern)
{
    std::vector<std::string> kept;
    int matching = 0;
    for (const NameCase& c : kNames) {
        testing_support::write_file(dir / c.name, std::string(100, 'x'));
        if (c.is_temp) {
            ++matching;
        } else {
            kept.push_back(c.name);
        }
    }
    std::sort(kept.begin(), kept.end());
    const os::StaleTemps got = sweep();
    expect_counts(got, matching, 100u * static_cast<unsigned>(matching));
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(testing_support::names_in(dir.path()), kept);
}

// Whatever stands at a matching name that is not a stale regular file
// stays as it is, and so does what a link points to.
TEST_F(StaleSweepTest, LeavesLinksDirectoriesFifosAndLinkedFiles)
{
    testing_support::write_file(dir / "target", std::string(100, 't'));
    fs::create_symlink(dir / "target", dir / ".zeb-1-1.tmp");
    fs::create_directory(dir / ".zeb-1-2.tmp");
    testing_support::write_file(dir / ".zeb-1-2.tmp/inner", std::string(100, 'i'));
    ASSERT_EQ(mkfifo((dir / ".zeb-1-3.tmp").c_str(), 0600), 0);
    testing_support::write_file(dir / "other", std::string(100, 'o'));
    fs::create_hard_link(dir / "other", dir / ".zeb-1-5.tmp");
    const std::vector<std::string> before = testing_support::names_in(dir.path());

    const os::StaleTemps got = sweep();
    expect_counts(got, 0, 0);
    EXPECT_EQ(testing_support::names_in(dir.path()), before);
    EXPECT_EQ(testing_support::read_file(dir / "target"), std::string(100, 't'));
    EXPECT_EQ(testing_support::read_file(dir / ".zeb-1-2.tmp/inner"), std::string(100, 'i'));
    EXPECT_EQ(testing_support::read_file(dir / "other"), std::string(100, 'o'));
}

// An empty copy that a killed run left (killed between its creation and
// its first byte) goes too: it frees no unit, but on FAT it holds a root
// entry. An empty one whose writer holds its lock stays.
TEST_F(StaleSweepTest, EmptyFileGoesUnlessItsWriterHoldsItsLock)
{
    testing_support::write_file(dir / ".zeb-8-0.tmp", "");
    const int fd = open_new(".zeb-8-1.tmp", 0);
    ASSERT_EQ(os::lock_temp_file(fd), 0);
    const os::StaleTemps got = sweep();
    expect_counts(got, 1, 0);
    EXPECT_EQ(got.error, 0);
    EXPECT_EQ(testing_support::names_in(dir.path()), std::vector<std::string>{".zeb-8-1.tmp"});
    ASSERT_EQ(os::close_file(fd), 0);
    expect_counts(sweep(), 1, 0);
    EXPECT_TRUE(testing_support::names_in(dir.path()).empty());
}

// A sweep takes an empty copy whose lock it gets at once, and a copy is
// empty and unlocked for a moment after its creation: a sweep in that
// moment must not cost the copy its name. Another process sweeps all along
// while copies are made; each new copy stands at its name.
TEST_F(StaleSweepTest, NewCopyKeepsItsNameWhileAnotherProcessSweeps)
{
    const pid_t sweeper = fork();
    ASSERT_GE(sweeper, 0);
    if (sweeper == 0) {
        for (;;) {
            os::remove_stale_temps(dir.path().c_str());
        }
    }
    const int dir_fd = open_dir(dir.path());
    int lost = 0;
    for (int i = 0; i < 3000; ++i) {
        os::TempFile t = os::create_temp_file(dir_fd, 0644);
        ASSERT_EQ(t.error, 0);
        struct stat opened {};
        struct stat named {};
        const bool is_there = fstat(t.fd.get(), &opened) == 0 && stat((dir / t.name).c_str(), &named) == 0 &&
            opened.st_ino == named.st_ino;
        lost += is_there ? 0 : 1;
        discard(dir_fd, t);
    }
    kill(sweeper, SIGKILL);
    waitpid(sweeper, nullptr, 0);
    EXPECT_EQ(lost, 0);
}

TEST_F(StaleSweepTest, FileLockedThroughAnotherDescriptionStaysUntilItIsClosed)
{
    const int fd = open_new(".zeb-7-0.tmp", 300);
    ASSERT_EQ(os::lock_temp_file(fd), 0);
    expect_counts(sweep(), 0, 0);
    EXPECT_TRUE(fs::exists(dir / ".zeb-7-0.tmp"));
    ASSERT_EQ(os::close_file(fd), 0);
    expect_counts(sweep(), 1, 300);
    EXPECT_TRUE(testing_support::names_in(dir.path()).empty());
}

// Killed and reaped on every way out of the test.
struct Child {
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

// The writer another process: alive, its file stays; killed, it goes.
TEST_F(StaleSweepTest, FileOfAKilledWriterGoesAndOfALiveOneStays)
{
    const std::string path = dir / ".zeb-99999-3.tmp";
    testing_support::write_file(path, std::string(5000, 'x'));
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    Child writer;
    writer.pid = fork();
    ASSERT_GE(writer.pid, 0);
    if (writer.pid == 0) {
        const int fd = open(path.c_str(), O_WRONLY);
        const char locked = fd >= 0 && os::lock_temp_file(fd) == 0 ? 'y' : 'n';
        if (write(ready[1], &locked, 1) != 1) {
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    close(ready[1]);
    char locked = 0;
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    close(ready[0]);
    EXPECT_EQ(locked, 'y');

    expect_counts(sweep(), 0, 0);
    EXPECT_TRUE(fs::exists(path));
    ASSERT_EQ(kill(writer.pid, SIGKILL), 0);
    ASSERT_EQ(waitpid(writer.pid, nullptr, 0), writer.pid);
    writer.pid = -1;
    expect_counts(sweep(), 1, 5000);
    EXPECT_FALSE(fs::exists(path));
}

// The copy's own temporary file keeps its lock after the copy closed its
// descriptor, up to the rename; a file that could not be removed loses it,
// so the next sweep takes it.
TEST_F(StaleSweepTest, CopysTemporaryFileIsLockedUntilRenamedOrGivenUp)
{
    const int dir_fd = open_dir(dir.path());
    os::TempFile committed = os::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(committed.error, 0);
    ASSERT_EQ(os::write_full(committed.fd.get(), "bytes", 5), 0);
    ASSERT_EQ(committed.fd.close(), 0);
    expect_counts(sweep(), 0, 0);
    ASSERT_EQ(os::commit_temp_file(dir_fd, committed.name, "name"), 0);
    EXPECT_EQ(testing_support::names_in(dir.path()), std::vector<std::string>{"name"});

    os::TempFile left = os::create_temp_file(dir_fd, 0644);
    ASSERT_EQ(left.error, 0);
    ASSERT_EQ(os::write_full(left.fd.get(), "partial", 7), 0);
    expect_counts(sweep(), 0, 0);
    os::set_io_fault(os::FaultCall::rename, 1, EACCES);
    EXPECT_EQ(os::commit_temp_file(dir_fd, left.name, "name"), EACCES);
    expect_counts(sweep(), 0, 0);
    os::set_io_fault(os::FaultCall::unlink, 1, EROFS);
    EXPECT_EQ(discard(dir_fd, left), EROFS);
    EXPECT_TRUE(fs::exists(dir / left.name));
    expect_counts(sweep(), 1, 7);
    EXPECT_EQ(testing_support::names_in(dir.path()), std::vector<std::string>{"name"});
}

TEST_F(StaleSweepTest, FileThatCannotBeRemovedIsCountedWithItsReason)
{
    testing_support::write_file(dir / ".zeb-5-0.tmp", std::string(10, 'x'));
    testing_support::write_file(dir / ".zeb-5-1.tmp", std::string(20, 'x'));
    os::set_io_fault(os::FaultCall::unlink, 1, EPERM);
    const os::StaleTemps got = sweep();
    EXPECT_EQ(got.removed, 1);
    EXPECT_EQ(got.kept, 1);
    EXPECT_EQ(got.error, EPERM);
    EXPECT_EQ(testing_support::names_in(dir.path()).size(), 1u);
}

TEST_F(StaleSweepTest, MissingDirectoryIsAnErrorAndRemovesNothing)
{
    const os::StaleTemps got = os::remove_stale_temps((dir / "none").c_str());
    expect_counts(got, 0, 0);
    EXPECT_EQ(got.error, ENOENT);
}

} // namespace
