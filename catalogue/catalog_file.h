// The file services of the catalogue: the one-write append of a diskette's
// lines, the identity of a destination, and the open of a copy for the
// check. Failures are values: errno and its text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/file_search.h"
#include "os/file_io.h"

namespace catalogue {

// What a destination stands on: the device of the directory or image
// (stat's st_dev) and the id its file system gives (statvfs's f_fsid).
struct VolumeId {
    std::uint64_t dev;
    std::uint64_t fsid;
};

struct VolumeInfo {
    int error;     // of the stat or the statvfs; 0 when `kind` and `id` hold
    os::FileKind kind; // what stands at the path now, links followed
    VolumeId id;
};
VolumeInfo volume_of(const char* path);

struct CatalogAppend {
    int error;        // errno of the call that failed, EIO for a short write; 0 when done
    os::FileId id;        // the catalogue's device and inode, once it was opened
    char reason[128]; // strerror(error), or what the short write left; "" when done
};

// Appends `bytes` to the regular file `path` with one write(2) on an
// O_APPEND descriptor, then fsync. The first `lead_count` bytes (the header
// line) go out only when the file is new or empty. A new file is created
// (mode 0666 before the umask) and its directory synced. A short write is
// cut off again, so the file never ends in a partial line, and reported.
CatalogAppend append_catalog(const char* path, const char* bytes, std::size_t count, std::size_t lead_count);

// The regular file `name` (no '/') in the directory `dir`, open for
// reading; opened relative to the directory, so the two together may be
// longer than a path. As open_source: a name that is no regular file is
// not opened (error 0, fd -1, info of the name).
os::SourceFile open_in_directory(const char* dir, const char* name);

// The catalogue of this run, from the setting ZEB_CATALOG read at the call:
// unset or empty is zeb-catalog.tsv, "-" is none; made full against the
// current directory as fullpath makes it. `error` ENAMETOOLONG (or the
// current directory's errno) when it cannot be made full: the path is then
// the setting as given, so the failure can name it.
struct CatalogSetting {
    bool is_on;
    int error;
    char path[os::kPathBytes];
};
void read_catalog_setting(CatalogSetting& setting);

} // namespace catalogue
