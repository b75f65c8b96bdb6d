/*
 * Opens files by directory and name through os::open_in_directory and checks which kinds come back
 * with a descriptor, which error each refusal carries, and that a joined path over the system's
 * limit is no obstacle. Each test works in a temporary directory of its own, and closes the
 * descriptors it gets so that the result of the close is checked too.
 */
#include "os/file_io.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h> // mkfifo

#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::write_file;

TEST(OpenInDirectory, OpensOnlyARegularFileByItsName)
{
    testing_support::TempDir dir;
    write_file(dir.path("copy"), "12345");
    fs::create_directory(dir.path("sub"));
    fs::create_symlink(dir.path("copy"), dir.path("link"));
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait forever; the
    // test ending at all is part of the check.
    ASSERT_EQ(mkfifo((dir.path("fifo")).c_str(), 0600), 0);

    for (const char* name : {"copy", "link"}) {
        os::SourceFile file = os::open_in_directory(dir.path().c_str(), name);
        ASSERT_EQ(file.error, 0) << name;
        ASSERT_TRUE(file.fd.is_open()) << name;
        EXPECT_EQ(file.info.stamp.size, 5u);
        char bytes[8];
        // Eight bytes are asked for and the file has five, so the count of 5 comes from reaching
        // its end.
        EXPECT_EQ(os::read_full(file.fd.get(), bytes, sizeof bytes).count, 5u);
        EXPECT_EQ(file.fd.close(), 0);
    }
    // Another kind of file is no error: `error` is 0 and only the closed descriptor tells, so a
    // caller has to check both.
    for (const char* name : {"sub", "fifo"}) {
        os::SourceFile file = os::open_in_directory(dir.path().c_str(), name);
        EXPECT_EQ(file.error, 0) << name;
        EXPECT_FALSE(file.fd.is_open()) << name;
        EXPECT_NE(file.info.kind, os::FileKind::regular) << name;
    }
    EXPECT_EQ(os::open_in_directory(dir.path().c_str(), "missing").error, ENOENT);
    // A plain lookup of sub/x would give ENOENT, as `sub` is there and x is not. EINVAL shows that
    // the slash in the name is itself refused.
    EXPECT_EQ(os::open_in_directory(dir.path().c_str(), "sub/x").error, EINVAL);
    EXPECT_EQ(os::open_in_directory((dir.path("missing")).c_str(), "copy").error, ENOENT);
}

// Directory and name together longer than a path: still found.
TEST(OpenInDirectory, DirectoryAndNameMayBeLongerThanAPath)
{
    testing_support::TempDir dir;
    const std::string deep = testing_support::make_deep_directory(dir.path(), os::kPathMax - 10);
    ASSERT_FALSE(deep.empty());
    const std::string name(200, 'n');
    const std::string start = fs::current_path();
    // The full path is too long for one system call, so the file is written from the parent of the
    // deepest directory under a short relative path. The old current directory is back before the
    // call under test, which gets no help from it.
    fs::current_path(deep.substr(0, deep.rfind('/')));
    write_file(deep.substr(deep.rfind('/') + 1) + "/" + name, "abc");
    fs::current_path(start);

    os::SourceFile file = os::open_in_directory(deep.c_str(), name.c_str());
    ASSERT_EQ(file.error, 0);
    EXPECT_EQ(file.info.stamp.size, 3u);
    EXPECT_EQ(file.fd.close(), 0);
}

} // namespace
