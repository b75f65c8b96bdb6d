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

// The run's catalogue, a full path (null or "": none). A directory whose
// diskette would hold it (inside a virtual one's tree, on a mounted one's
// file system) is refused when chosen: its lines, appended after the
// copies, would take units the proposal counted as free.
void set_directory_catalogue(const char* path);

// Copies a call syncs and renames together: a disk commits a run of syncs
// of files already written much faster than syncs between writes.
constexpr int kCallWindow = os::kMaxTempFiles;

} // namespace media
