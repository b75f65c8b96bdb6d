// Where the run's catalogue goes: the setting ZEB_CATALOG.
#pragma once

#include "os/limits.h"

namespace catalogue {

// The catalogue of this run, from the setting ZEB_CATALOG read at the call:
// unset or empty is zeb-catalog.tsv, "-" is none; made full against the
// current directory as fullpath makes it. `error` ENAMETOOLONG (or the
// current directory's errno) when it cannot be made full: the path is then
// the setting as given, so the failure can name it. `given` (the command
// line's --catalog), when not null, takes the setting's place.
struct CatalogSetting {
    bool is_on;
    int error;
    char path[os::kPathBytes];
};
void read_catalog_setting(CatalogSetting& setting, const char* given = nullptr);

} // namespace catalogue
