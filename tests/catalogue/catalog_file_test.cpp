/*
 * Exercises the catalogue's dealings with the file system: appending bytes, telling which volume a
 * path stands on, opening a file by directory and name, and reading the ZEB_CATALOG setting. The
 * tests work in temporary directories and expect failures as errno values in the result. Some of
 * them change state that the whole process shares, namely the file size limit, a signal's
 * handling, the current directory and an environment variable. They put it back before they check
 * the results, so that a failed check cannot leave it changed for later tests.
 */
#include "catalogue/catalog_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <sys/resource.h> // RLIMIT_FSIZE: the one way to make a real short write
#include <sys/stat.h>     // mkfifo

#include "os/file_search.h"
#include "os/file_io.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::read_file;
using testing_support::write_file;

const std::string kHeader = "col\tumns\n";

catalogue::CatalogAppend append(const std::string& path, const std::string& lines)
{
    // The header goes in front every time, and its length passed as the last argument tells
    // append_catalog how many leading bytes to leave out when the file already has content.
    const std::string bytes = kHeader + lines;
    return catalogue::append_catalog(path.c_str(), bytes.data(), bytes.size(), kHeader.size());
}

TEST(CatalogAppend, HeaderOnlyWhenTheFileIsNewOrEmpty)
{
    testing_support::TempDir dir;
    const std::string path = dir.path("cat.tsv");
    ASSERT_EQ(append(path, "1\ta\n").error, 0);
    EXPECT_EQ(read_file(path), kHeader + "1\ta\n");
    ASSERT_EQ(append(path, "2\tb\n2\tc\n").error, 0);
    EXPECT_EQ(read_file(path), kHeader + "1\ta\n2\tb\n2\tc\n");

    // A file that exists with no bytes in it counts as new, so the header is written there too.
    const std::string empty = dir.path("empty.tsv");
    write_file(empty, "");
    ASSERT_EQ(append(empty, "3\td\n").error, 0);
    EXPECT_EQ(read_file(empty), kHeader + "3\td\n");
}

TEST(CatalogAppend, LeadCountZeroWritesTheHeaderAlways)
{
    testing_support::TempDir dir;
    const std::string path = dir.path("cat.tsv");
    ASSERT_EQ(append(path, "1\ta\n").error, 0);
    // With a lead count of 0 no leading byte may be left out, so the header lands behind the lines
    // already there. A batch that starts a run is appended this way.
    const std::string bytes = kHeader + "1\tb\n";
    ASSERT_EQ(catalogue::append_catalog(path.c_str(), bytes.data(), bytes.size(), 0).error, 0);
    EXPECT_EQ(read_file(path), kHeader + "1\ta\n" + kHeader + "1\tb\n");
}

TEST(CatalogAppend, GivesTheCatalogueIdentity)
{
    testing_support::TempDir dir;
    const std::string path = dir.path("cat.tsv");
    const catalogue::CatalogAppend done = append(path, "1\ta\n");
    ASSERT_EQ(done.error, 0);
    EXPECT_STREQ(done.reason, "");
    // The identity returned must be that of the file at the path, as a separate stat sees it.
    const os::PathInfo info = os::stat_path(path.c_str());
    EXPECT_EQ(done.id.dev, info.stamp.id.dev);
    EXPECT_EQ(done.id.ino, info.stamp.id.ino);
}

TEST(CatalogAppend, FailuresAreValuesWithTheirText)
{
    testing_support::TempDir dir;
    fs::create_directory(dir.path("sub"));
    ASSERT_EQ(mkfifo((dir.path("fifo")).c_str(), 0600), 0);
    // A regular file in the middle of a path, which makes the lookup fail with ENOTDIR.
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
        const catalogue::CatalogAppend failed = append(c.path, "1\ta\n");
        EXPECT_EQ(failed.error, c.error) << c.path;
        EXPECT_STREQ(failed.reason, std::strerror(c.error)) << c.path;
    }
}

// A file-size limit lets only part of the write through: the part is taken
// back, so the catalogue keeps only whole lines.
TEST(CatalogAppend, AShortWriteIsTakenBackAndReported)
{
    testing_support::TempDir dir;
    const std::string path = dir.path("cat.tsv");
    ASSERT_EQ(append(path, "1\ta\n").error, 0);
    const std::string before = read_file(path);

    // A write that begins at the size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, it lets the write fail with an error that can be checked.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    struct rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit original = limit;
    // The file holds 13 bytes, 9 of header and 4 of line, so the limit is 18. The new lines are 22
    // bytes without their header, and 5 of them fit. Only the soft limit is lowered, which lets
    // the process raise it again.
    limit.rlim_cur = before.size() + 5;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const catalogue::CatalogAppend failed = append(path, "2\tbbbbbbbb\n2\tcccccccc\n");
    // The limit holds for every file the process writes, so it is lifted before the checks can
    // write any output.
    setrlimit(RLIMIT_FSIZE, &original);
    sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_EQ(failed.error, EIO);
    EXPECT_STREQ(failed.reason, "short write (5 of 22 bytes), taken back");
    EXPECT_EQ(read_file(path), before);
}

TEST(VolumeOf, KindAndIdentityOfWhatStandsThere)
{
    testing_support::TempDir dir;
    fs::create_directory(dir.path("sub"));
    write_file(dir.path("image.img"), "x");
    // A directory, its subdirectory and a file in it lie on one file system, so their identities
    // agree while their kinds differ.
    const catalogue::VolumeInfo top = catalogue::volume_of(dir.path().c_str());
    const catalogue::VolumeInfo sub = catalogue::volume_of((dir.path("sub")).c_str());
    const catalogue::VolumeInfo image = catalogue::volume_of((dir.path("image.img")).c_str());
    ASSERT_EQ(top.error, 0);
    EXPECT_EQ(top.kind, os::FileKind::directory);
    EXPECT_EQ(image.kind, os::FileKind::regular);
    EXPECT_EQ(sub.id.dev, top.id.dev);
    EXPECT_EQ(sub.id.fsid, top.id.fsid);
    EXPECT_EQ(image.id.dev, top.id.dev);
    EXPECT_EQ(top.id.dev, os::stat_path(dir.path().c_str()).stamp.id.dev);

    // The proc file system is mounted apart from the temporary directory, so at least one half of
    // the identity has to differ.
    const catalogue::VolumeInfo proc = catalogue::volume_of("/proc/self");
    ASSERT_EQ(proc.error, 0);
    EXPECT_TRUE(proc.id.dev != top.id.dev || proc.id.fsid != top.id.fsid);
    EXPECT_EQ(catalogue::volume_of((dir.path("missing")).c_str()).error, ENOENT);
}

TEST(OpenInDirectory, OpensOnlyARegularFileByItsName)
{
    testing_support::TempDir dir;
    write_file(dir.path("copy"), "12345");
    fs::create_directory(dir.path("sub"));
    fs::create_symlink(dir.path("copy"), dir.path("link"));
    ASSERT_EQ(mkfifo((dir.path("fifo")).c_str(), 0600), 0);

    // A symbolic link is followed: both names give the 5 bytes of the one file. The buffer has
    // room for 8, so the read must stop at the end of the file.
    for (const char* name : {"copy", "link"}) {
        const os::SourceFile file = catalogue::open_in_directory(dir.path().c_str(), name);
        ASSERT_EQ(file.error, 0) << name;
        ASSERT_GE(file.fd, 0) << name;
        EXPECT_EQ(file.info.stamp.size, 5u);
        char bytes[8];
        EXPECT_EQ(os::read_full(file.fd, bytes, sizeof bytes).count, 5u);
        EXPECT_EQ(os::close_file(file.fd), 0);
    }
    // Something other than a regular file is no error: error stays 0, fd is -1 and the kind says
    // what was found. A caller has to look at fd as well as at error.
    for (const char* name : {"sub", "fifo"}) {
        const os::SourceFile file = catalogue::open_in_directory(dir.path().c_str(), name);
        EXPECT_EQ(file.error, 0) << name;
        EXPECT_EQ(file.fd, -1) << name;
        EXPECT_NE(file.info.kind, os::FileKind::regular) << name;
    }
    EXPECT_EQ(catalogue::open_in_directory(dir.path().c_str(), "missing").error, ENOENT);
    // The name must be a single component, so one with a slash is refused before it matters
    // whether the file exists.
    EXPECT_EQ(catalogue::open_in_directory(dir.path().c_str(), "sub/x").error, EINVAL);
    EXPECT_EQ(catalogue::open_in_directory((dir.path("missing")).c_str(), "copy").error, ENOENT);
}

// Directory and name together longer than a path: still found.
TEST(OpenInDirectory, DirectoryAndNameMayBeLongerThanAPath)
{
    testing_support::TempDir dir;
    // The directory's own path stays below the limit, and the 200 bytes of the name take the two
    // together past it.
    const std::string deep = testing_support::make_deep_directory(dir.path(), os::kPathMax - 10);
    ASSERT_FALSE(deep.empty());
    const std::string name(200, 'n');
    // The full path is too long for one system call, so the file is made from the parent directory
    // by a short relative path.
    const std::string start = fs::current_path();
    fs::current_path(deep.substr(0, deep.rfind('/')));
    write_file(deep.substr(deep.rfind('/') + 1) + "/" + name, "abc");
    fs::current_path(start);

    const os::SourceFile file = catalogue::open_in_directory(deep.c_str(), name.c_str());
    ASSERT_EQ(file.error, 0);
    EXPECT_EQ(file.info.stamp.size, 3u);
    EXPECT_EQ(os::close_file(file.fd), 0);
}

// ZEB_CATALOG set to `value` for one read of the setting, then as it was.
catalogue::CatalogSetting read_setting(const std::string& value)
{
    const char* before = std::getenv("ZEB_CATALOG");
    // Copied before setenv, which may make the pointer from getenv invalid. Afterwards that
    // pointer is only compared with null, to tell an unset variable from an empty one.
    const std::string saved = before != nullptr ? before : "";
    setenv("ZEB_CATALOG", value.c_str(), 1);
    catalogue::CatalogSetting setting{};
    catalogue::read_catalog_setting(setting);
    if (before != nullptr)
        setenv("ZEB_CATALOG", saved.c_str(), 1);
    else
        unsetenv("ZEB_CATALOG");
    return setting;
}

TEST(CatalogSetting, TooLongForAPathGivesENAMETOOLONG)
{
    // One byte too long: the slash and kPathMax letters. The setting still counts as on, and its
    // path keeps the first kPathMax bytes.
    const std::string value = "/" + std::string(os::kPathMax, 'c');
    const catalogue::CatalogSetting setting = read_setting(value);
    EXPECT_TRUE(setting.is_on);
    EXPECT_EQ(setting.error, ENAMETOOLONG);
    EXPECT_EQ(setting.path, value.substr(0, os::kPathMax)) << "the setting, cut to fit";
}

// A relative setting while the current directory is gone: getcwd's errno.
TEST(CatalogSetting, UnreadableCurrentDirectoryGivesItsErrno)
{
    testing_support::TempDir dir;
    const std::string gone = dir.path("gone");
    fs::create_directory(gone);
    const std::string start = fs::current_path();
    // The directory is removed while it is the current one, which makes getcwd fail with ENOENT.
    // The path then holds the setting as it was given, not made absolute.
    fs::current_path(gone);
    fs::remove(gone);
    const catalogue::CatalogSetting setting = read_setting("cat.tsv");
    fs::current_path(start);
    EXPECT_TRUE(setting.is_on);
    EXPECT_EQ(setting.error, ENOENT);
    EXPECT_STREQ(setting.path, "cat.tsv");
}

} // namespace
