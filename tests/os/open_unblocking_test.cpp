#include "os/file_io.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include <fcntl.h>    // F_GETFL
#include <sys/stat.h> // mkfifo

#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::write_file;

bool is_nonblocking(const os::SourceFile& file) { return (fcntl(file.fd.get(), F_GETFL) & O_NONBLOCK) != 0; }

// Outside input opened so that no read can wait: the descriptor of a
// regular file stays non-blocking; nothing else comes back open.
TEST(OpenUnblocking, ARegularFileStaysNonBlockingAndNothingElseIsOpened)
{
    testing_support::TempDir dir;
    write_file(dir.path("copy"), "12345");
    fs::create_directory(dir.path("sub"));
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);

    const os::SourceFile by_path = os::open_unblocking(dir.path("copy").c_str());
    ASSERT_EQ(by_path.error, 0);
    ASSERT_TRUE(by_path.fd.is_open());
    EXPECT_TRUE(is_nonblocking(by_path));
    const os::SourceFile in_dir = os::open_unblocking_in(dir.path().c_str(), "copy");
    ASSERT_EQ(in_dir.error, 0);
    ASSERT_TRUE(in_dir.fd.is_open());
    EXPECT_TRUE(is_nonblocking(in_dir));
    EXPECT_EQ(in_dir.info.stamp.size, 5u);
    // The copy's own opening is unchanged: its reads may wait.
    const os::SourceFile source = os::open_source(dir.path("copy").c_str());
    ASSERT_TRUE(source.fd.is_open());
    EXPECT_FALSE(is_nonblocking(source));

    for (const char* name : {"sub", "fifo"}) {
        EXPECT_FALSE(os::open_unblocking(dir.path(name).c_str()).fd.is_open()) << name;
        EXPECT_FALSE(os::open_unblocking_in(dir.path().c_str(), name).fd.is_open()) << name;
    }
    EXPECT_EQ(os::open_unblocking(dir.path("missing").c_str()).error, ENOENT);
    EXPECT_EQ(os::open_unblocking_in(dir.path().c_str(), "missing").error, ENOENT);
}

} // namespace
