// A diskette in a drive's block device (/dev/sdX, /dev/fd0, a loop device)
// as a diskette: held exclusively from the drive's choice to the accept,
// read afresh at each choice (its buffers dropped, so a changed diskette
// is seen as the new one); copies go onto it in place with mtools, one run
// for a call's files, and each counts once it reads back from the medium.
#pragma once

#include "media/drive_settings.h"
#include "media/medium.h"

namespace media {

// A block device at the name, links followed (never a default drive's).
bool is_device_medium(const DriveSetting& d, const char* path);

// The device medium of drive 1 or 2, bound to `path`, the device that
// holds its diskette #`diskette`.
Medium& device_medium(int drive, int diskette, const DriveSetting& d, const char* path);

// Forgets the diskettes this run has written (for the tests).
void forget_written_diskettes();

} // namespace media
