#include "catalogue/catalog_setting.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;

// ZEB_CATALOG set to `value` for one read of the setting, then as it was.
catalogue::CatalogSetting read_setting(const std::string& value)
{
    const char* before = std::getenv("ZEB_CATALOG");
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
    fs::current_path(gone);
    fs::remove(gone);
    const catalogue::CatalogSetting setting = read_setting("cat.tsv");
    fs::current_path(start);
    EXPECT_TRUE(setting.is_on);
    EXPECT_EQ(setting.error, ENOENT);
    EXPECT_STREQ(setting.path, "cat.tsv");
}

} // namespace
