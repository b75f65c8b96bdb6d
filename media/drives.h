// The two destination drives A: and B:: the medium each holds for a
// diskette, and its free space. Which kind of medium a drive's name is
// (a directory, a diskette image) is decided here, once per choice.
#pragma once

#include <cstddef>

#include "media/disk_format.h"
#include "media/medium.h"

namespace media {

// Reads ZEB_DRIVE_A, ZEB_DRIVE_B, ZEB_FORMAT_A, ZEB_FORMAT_B,
// ZEB_FIRST_NUMBER, ZEB_NAMES_A, ZEB_NAMES_B, ZEB_LABEL_A and ZEB_LABEL_B
// once, at start-up. A later call reads them afresh,
// against the current directory of then (the tests do so); the functions
// below call it first if nobody has.
void drives_init();

// Drive 1 (A:) or 2 (B:) holding diskette #`diskette` (from 1), whose number
// a numbered drive's name takes: its medium is chosen by the name's kind,
// the stale temporary copies there are removed (a default or numbered
// directory, or a missing image, made first), and its free space read.
DriveSpace getdfree(int drive, int diskette);

// The medium of the drive for diskette #`diskette`, as getdfree chose it;
// null when the drive has no usable name for it.
Medium* medium_of(int drive, int diskette);

// Full path of the drive's directory or image for diskette #`diskette`
// (made as fullpath does). False, `out` untouched, when it cannot be formed
// within out_size - 1 bytes.
bool getdcwd(int drive, int diskette, char* out, std::size_t out_size);

// Whether the drive's name for diskette #`diskette` is a diskette image.
bool is_image_drive(int drive, int diskette);

// The diskette is accepted: the media getdfree chose let go of what they
// hold for it (an image's lock, which keeps other runs from writing it
// from the drive's choice on). getdfree lets the earlier choices go first.
void release_drives();

// The run's catalogue (a full path; null for none), which a drive whose
// diskette would hold it refuses.
void set_catalogue_path(const char* path);

} // namespace media
