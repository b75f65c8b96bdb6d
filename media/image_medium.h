// A FAT12/FAT16 diskette image as a diskette: free clusters and cluster
// size read from its boot sector and FAT, a missing image made in the
// drive's standard format, copies put into its root through a session on a
// temporary copy of the image that replaces it at the call's end.
#pragma once

#include "media/drive_settings.h"
#include "media/medium.h"

namespace media {

// A name ending in .img or .ima, or an existing regular file (never a
// default drive's directory).
bool is_image_medium(const DriveSetting& d, const char* path);

// The image medium of drive 1 or 2, bound to `path`, the name of its
// diskette #`diskette`.
Medium& image_medium(int drive, int diskette, const DriveSetting& d, const char* path);

} // namespace media
