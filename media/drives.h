// The two destination drives A: and B:: their settings, read once at
// start-up, the name of each diskette, and its free space.
#pragma once

#include <cstddef>

#include "media/disk_format.h"

namespace media {

// Reads ZEB_DRIVE_A, ZEB_DRIVE_B, ZEB_FORMAT_A, ZEB_FORMAT_B and
// ZEB_FIRST_NUMBER once, at start-up.
// A later call reads them afresh, against the current directory of then (the
// tests do so); getdfree and getdcwd call it first if nobody has.
void drives_init();

// Free space of drive 1 (A:) or 2 (B:) holding diskette #`diskette` (from
// 1), whose number a numbered drive's name takes. A default or numbered
// drive's directory is created here, when the drive is chosen (a numbered
// one's parent must exist), and the stale temporary copies in the directory
// are removed first (remove_stale_temps). A diskette image (is_image_drive)
// gives its free clusters and cluster size; a missing one is made, formatted
// in the drive's format, the stale copies beside it removed first.
DriveSpace getdfree(int drive, int diskette);

// Full path of the drive's directory for diskette #`diskette` (made as
// fullpath does). False, `out` untouched, when it cannot be formed within
// out_size - 1 bytes.
bool getdcwd(int drive, int diskette, char* out, std::size_t out_size);

// Whether the drive's name for diskette #`diskette` is a diskette image (it
// ends in .img or .ima, or names an existing regular file): getdcwd then
// gives the image's path, and copies go into its root directory.
bool is_image_drive(int drive, int diskette);

} // namespace media
