/*
 * Resolves the catalogue setting to an on/off flag, a full path and an error code; an empty
 * argument falls back to the default name, not to the environment.
 */
#include "catalogue/catalog_setting.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/paths.h"

namespace catalogue {

void read_catalog_setting(CatalogSetting& setting, const char* given)
{
    const char* value = given != nullptr ? given : std::getenv("ZEB_CATALOG");
    if (value == nullptr || value[0] == '\0') {
        value = "zeb-catalog.tsv";
    }
    setting.is_on = std::strcmp(value, "-") != 0;
    setting.error = 0;
    if (!setting.is_on) {
        setting.path[0] = '\0';
        return;
    }
    if (!os::fullpath(setting.path, value, sizeof setting.path)) {
        // Read before snprintf, which may change errno.
        setting.error = errno;
        std::snprintf(setting.path, sizeof setting.path, "%s", value);
    }
}

} // namespace catalogue
