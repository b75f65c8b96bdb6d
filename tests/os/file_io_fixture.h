// The fixture of the file tests: a temporary directory, and directories
// opened in it that stay open until the test ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "os/file_io.h"
#include "os/temp_files.h"
#include "os/io_faults.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// Closes the temporary file's descriptor and removes the file, as a copy
// that failed does.
inline int discard(int dir_fd, os::TempFile& temp)
{
    temp.fd.reset();
    return os::discard_temp_file(dir_fd, temp.name);
}

class FileIoTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        os::disarm_io_faults();
        for (os::UniqueFd& fd : dirs) {
            EXPECT_EQ(fd.close(), 0);
        }
    }
    // The directory at `path`, open until the test ends.
    int open_dir(const std::string& path)
    {
        os::DirFile opened = os::open_directory(path.c_str());
        EXPECT_EQ(opened.error, 0) << path;
        const int fd = opened.fd.get();
        if (opened.fd.is_open()) {
            dirs.push_back(std::move(opened.fd));
        }
        return fd;
    }
    testing_support::TempDir dir;
    std::vector<os::UniqueFd> dirs;
};

} // namespace testing_support
