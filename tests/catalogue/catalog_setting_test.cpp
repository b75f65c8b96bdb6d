/*
 * Checks how the catalogue setting is read from ZEB_CATALOG or from a value given in its place.
 * The environment is shared by the whole process, so the helper and the last test save the
 * variable, set it, read the setting and put the variable back, unsetting it where it was not set
 * before. Each read yields a state, a path and an errno, which the tests compare.
 */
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
    // Copied, because the setenv below may invalidate the pointer getenv gave; afterwards `before`
    // only tells set from unset.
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
    // One character more than kPathMax, the slash included, so it is the shortest value that is
    // cut.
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
    // Taken while the directory still exists, and restored before the checks so that later tests
    // can resolve relative paths.
    const std::string start = fs::current_path();
    fs::current_path(gone);
    fs::remove(gone);
    const catalogue::CatalogSetting setting = read_setting("cat.tsv");
    fs::current_path(start);
    EXPECT_TRUE(setting.is_on);
    EXPECT_EQ(setting.error, ENOENT);
    EXPECT_STREQ(setting.path, "cat.tsv");
}

// The command line's --catalog stands in for ZEB_CATALOG, "-" for none and
// empty for the default as there.
TEST(CatalogSetting, GivenValueTakesThePlaceOfTheEnvironment)
{
    const char* before = std::getenv("ZEB_CATALOG");
    const std::string saved = before != nullptr ? before : "";
    setenv("ZEB_CATALOG", "/env.tsv", 1);
    struct {
        const char* given;
        bool is_on;
        const char* path;
    } const cases[] = {{nullptr, true, "/env.tsv"}, {"/given.tsv", true, "/given.tsv"}, {"-", false, ""}};
    for (const auto& c : cases) {
        catalogue::CatalogSetting setting{};
        catalogue::read_catalog_setting(setting, c.given);
        EXPECT_EQ(setting.is_on, c.is_on) << (c.given ? c.given : "null");
        EXPECT_STREQ(setting.path, c.path);
    }
    catalogue::CatalogSetting fallback{};
    catalogue::read_catalog_setting(fallback, "");
    // ZEB_CATALOG still holds "/env.tsv" here, so an empty value gives the default and not the
    // environment's path. Only the last component is compared.
    EXPECT_EQ(std::string(fallback.path).substr(std::string(fallback.path).rfind('/')), "/zeb-catalog.tsv");
    if (before != nullptr)
        setenv("ZEB_CATALOG", saved.c_str(), 1);
    else
        unsetenv("ZEB_CATALOG");
}

} // namespace
