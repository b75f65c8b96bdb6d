/*
 * Appends whole lines to a catalogue file and reports the outcome as a value with an error number
 * and a text. The caller passes header and lines in one block and says how many leading bytes are
 * the header; these are written only when the file is new or empty. A write that gets only partly
 * through is undone, and so is the creation of the file if this call made it. The tests use real
 * files in a temporary directory, and a process limit on file size to force the short writes.
 */
#include "os/append_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <sys/resource.h> // RLIMIT_FSIZE: the one way to make a real short write
#include <sys/stat.h>     // mkfifo

#include "os/file_io.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::read_file;
using testing_support::write_file;

const std::string kHeader = "col\tumns\n";

// The last argument counts the leading bytes to leave out when the file already has content, here
// exactly the header.
os::Appended append(const std::string& path, const std::string& lines)
{
    const std::string bytes = kHeader + lines;
    return os::append_synced(path.c_str(), bytes.data(), bytes.size(), kHeader.size());
}

TEST(AppendSynced, HeaderOnlyWhenTheFileIsNewOrEmpty)
{
    testing_support::TempDir dir;
    const std::string path = dir.path("cat.tsv");
    ASSERT_EQ(append(path, "1\ta\n").error, 0);
    EXPECT_EQ(read_file(path), kHeader + "1\ta\n");
    ASSERT_EQ(append(path, "2\tb\n2\tc\n").error, 0);
    EXPECT_EQ(read_file(path), kHeader + "1\ta\n2\tb\n2\tc\n");

    const std::string empty = dir.path("empty.tsv");
    write_file(empty, "");
    ASSERT_EQ(append(empty, "3\td\n").error, 0);
    EXPECT_EQ(read_file(empty), kHeader + "3\td\n");
}

// With a count of 0 no bytes are treated as a header, so the whole block is written even after
// existing lines.
TEST(AppendSynced, LeadCountZeroWritesTheHeaderAlways)
{
    testing_support::TempDir dir;
    const std::string path = dir.path("cat.tsv");
    ASSERT_EQ(append(path, "1\ta\n").error, 0);
    const std::string bytes = kHeader + "1\tb\n";
    ASSERT_EQ(os::append_synced(path.c_str(), bytes.data(), bytes.size(), 0).error, 0);
    EXPECT_EQ(read_file(path), kHeader + "1\ta\n" + kHeader + "1\tb\n");
}

// The identity returned must match what stat reports for the path, so a caller can recognise the
// catalogue under another name.
TEST(AppendSynced, GivesTheCatalogueIdentity)
{
    testing_support::TempDir dir;
    const std::string path = dir.path("cat.tsv");
    const os::Appended done = append(path, "1\ta\n");
    ASSERT_EQ(done.error, 0);
    EXPECT_STREQ(done.reason, "");
    const os::PathInfo info = os::stat_path(path.c_str());
    EXPECT_EQ(done.id.dev, info.stamp.id.dev);
    EXPECT_EQ(done.id.ino, info.stamp.id.ino);
}

TEST(AppendSynced, FailuresAreValuesWithTheirText)
{
    testing_support::TempDir dir;
    fs::create_directory(dir.path("sub"));
    ASSERT_EQ(mkfifo((dir.path("fifo")).c_str(), 0600), 0);
    // An ordinary file, used below as if it were a directory to get ENOTDIR.
    write_file(dir.path("sub/x"), "");
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir.path("missing/cat.tsv"), ENOENT},
        {dir.path("sub"), EISDIR},
        {dir.path("fifo"), ENXIO}, // no reader: refused, never waited for
        {dir.path("sub/x/cat.tsv"), ENOTDIR},
    };
    for (const Case& c : cases) {
        const os::Appended failed = append(c.path, "1\ta\n");
        EXPECT_EQ(failed.error, c.error) << c.path;
        EXPECT_STREQ(failed.reason, std::strerror(c.error)) << c.path;
    }
}

// A file-size limit lets only part of the write through: the part is taken
// back, so the catalogue keeps only whole lines.
TEST(AppendSynced, AShortWriteIsTakenBackAndReported)
{
    testing_support::TempDir dir;
    const std::string path = dir.path("cat.tsv");
    ASSERT_EQ(append(path, "1\ta\n").error, 0);
    const std::string before = read_file(path);

    struct sigaction ignore {};
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write fail with an error instead.
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit original = limit;
    // The limit applies to the size of the whole file, so the 13 bytes already there are added to
    // the 5 that may still go through. Only the soft limit is lowered, which allows it to be
    // raised again afterwards.
    limit.rlim_cur = before.size() + 5;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const os::Appended failed = append(path, "2\tbbbbbbbb\n2\tcccccccc\n");
    // The limit is lifted before the checks, since it holds for the whole process and would also
    // cut other files. The signal's handling comes back last, so that no write meets the limit
    // with the default action.
    setrlimit(RLIMIT_FSIZE, &original);
    sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_EQ(failed.error, EIO);
    // The header is left out as the file has content, so the block is two lines of 11 bytes, 22 in
    // all.
    EXPECT_STREQ(failed.reason, "short write (5 of 22 bytes), taken back");
    EXPECT_EQ(read_file(path), before);
}

// A file the append created and could not write a line to is removed
// again: no empty catalogue is left where none stood. One that was there
// before stays, empty as it was.
TEST(AppendSynced, ANewFileWhoseFirstAppendIsTakenBackIsRemoved)
{
    testing_support::TempDir dir;
    const std::string fresh = dir.path("fresh.tsv");
    const std::string there = dir.path("there.tsv");
    write_file(there, "");

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit original = limit;
    // Five bytes are less than the 9 of the header, so neither file can get even its first line.
    limit.rlim_cur = 5; // as a full file system: part of the first line goes, then no more
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Both calls fail alike; the only difference is whether the file stood there before, and that
    // decides between removing it and emptying it again.
    const os::Appended new_file = append(fresh, "1\taaaaaaaa\n");
    const os::Appended old_file = append(there, "1\taaaaaaaa\n");
    setrlimit(RLIMIT_FSIZE, &original);
    sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_EQ(new_file.error, EIO);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(old_file.error, EIO);
    ASSERT_TRUE(fs::exists(there));
    EXPECT_EQ(read_file(there), "");
}

} // namespace
