// A directory as a diskette: a mounted diskette (its file system's free
// units), or a virtual one of a format (the format's units less what the
// tree holds). Copies go into temporary files beside their names, are synced
// in groups and renamed over the names, and the directory is synced once at
// the call's end.
#pragma once

#include "media/drive_settings.h"
#include "media/medium.h"

namespace media {

// Every name that no other kind claims is a directory.
bool is_directory_medium(const DriveSetting& d, const char* path);

// The directory medium of drive 1 or 2, bound to `path`.
Medium& directory_medium(int drive, const DriveSetting& d, const char* path);

// Copies a call syncs and renames together: a disk commits a run of syncs
// of files already written much faster than syncs between writes.
constexpr int kCallWindow = os::kMaxTempFiles;

} // namespace media
