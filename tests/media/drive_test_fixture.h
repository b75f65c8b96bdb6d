// The drive tests' fixture: a fresh temporary directory as `root_`, the
// drive settings cleared, and the current directory and settings as they
// were afterwards; and the expected texts' placeholders.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "media/drives.h"
#include "tests/support/drive_settings.h"
#include "tests/support/replace_all.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

namespace fs = std::filesystem;

class DiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_cwd_ = fs::current_path();
        saved_settings_.emplace();
        ASSERT_FALSE(scratch_.path().empty()) << std::strerror(errno);
        root_ = fs::canonical(scratch_.path());
    }

    void TearDown() override
    {
        fs::current_path(saved_cwd_);
        saved_settings_.reset();
        media::drives_init();
    }

    static void write_file(const fs::path& path, std::size_t bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'x');
        ASSERT_TRUE(out.good()) << path;
    }

    std::string in_root(const std::string& name) const { return (root_ / name).string(); }

    fs::path saved_cwd_;
    std::optional<testing_support::SavedDriveSettings> saved_settings_;
    testing_support::TempDir scratch_;
    fs::path root_;
};


// `text` with "{root}" as the temporary directory and "{ENOENT}" and
// "{ENOTDIR}" as the system's texts of those errors.
inline std::string filled(std::string text, const fs::path& root)
{
    testing_support::replace_all(text, "{root}", root.string());
    testing_support::replace_all(text, "{ENOENT}", std::strerror(ENOENT));
    testing_support::replace_all(text, "{ENOTDIR}", std::strerror(ENOTDIR));
    return text;
}

} // namespace testing_support
