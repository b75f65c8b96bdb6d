// The two destination drives A: and B:: the medium each holds for a
// diskette, and its free space. Which kind of medium a drive's name is
// (a directory, a diskette image) is decided here, once per choice.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/disk_format.h"
#include "media/drive_settings.h"
#include "media/medium.h"

namespace media {

// Reads ZEB_DRIVE_A, ZEB_DRIVE_B, ZEB_FORMAT_A, ZEB_FORMAT_B,
// ZEB_FIRST_NUMBER, ZEB_NAMES_A, ZEB_NAMES_B, ZEB_LABEL_A and ZEB_LABEL_B
// once, at start-up, or what `given` has in their place. A later call reads
// them afresh, against the current directory of then (the tests do so); the
// functions below call it first if nobody has.
void drives_init(const GivenSettings* given = nullptr);

// Drive 1 (A:) or 2 (B:) holding diskette #`diskette` (from 1), whose number
// a numbered drive's name takes: its medium is chosen by the name's kind,
// the stale temporary copies there are removed (a default directory, or a
// missing image that is not numbered, made first), and its free space read.
// A numbered medium that has no room is no_room, its path the message.
DriveSpace getdfree(int drive, int diskette);

// The numbered drive passes over the number its diskette had: from now on
// each diskette's medium takes the next number.
void pass_over(int drive);

// Why the drive's settings cannot work for its first diskette (its line, as
// getdfree would give it), found without changing anything; ok when none.
DriveSpace check_drive(int drive);

// As check_drive, but only what the settings and the names say: nothing
// on the disk is looked at (a plan touches no drive).
DriveSpace check_drive_names(int drive);

// The format every new diskette of the drive comes in: a default, numbered
// or formatted directory's, or that of an image still to be made. False
// where each diskette brings its own room (a mounted directory, an image
// that is there) or the settings cannot work.
bool new_diskette_format(int drive, DiskFormat* format);

// What an empty diskette of the drive's format offers, touching no medium:
// its units, and where the drive's kind is FAT (an image, a diskette drive)
// the entries of a fresh root, less the label's when one is set.
DriveSpace fresh_space(int drive);

// The number in the name of the medium that holds diskette #`diskette`;
// false when the drive is not numbered.
bool medium_number(int drive, int diskette, std::uint64_t* number);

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
