// The settings of drives A: and B:, read once at start-up: ZEB_DRIVE_x (a
// directory, an image, a '#' template), ZEB_FORMAT_x and ZEB_FIRST_NUMBER;
// the name each diskette takes; and the invalid drive's lines, which name
// the setting to mend.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/disk_format.h"
#include "os/limits.h"

namespace media {

constexpr int kDrives = 2;

struct DriveSetting {
    char letter;
    const char* drive_name;         // the setting the drive came from: ZEB_DRIVE_x, or its option
    const char* format_name;        // ZEB_FORMAT_x, or its option
    bool is_default;                // ZEB_DRIVE_x unset or empty
    char setting[os::kPathBytes];   // ZEB_DRIVE_x as given, cut to fit
    bool has_dir;                   // `dir` holds the drive's full path
    char dir[os::kPathBytes];       // with its '#' runs, when numbered
    bool is_numbered;               // a '#' in the last component of `dir`
    char problem[512];              // why no full path could be formed
    bool has_format;                // ZEB_FORMAT_x set and not empty
    bool format_ok;
    char format_text[64];           // ZEB_FORMAT_x as given, cut to fit
    DiskFormat format;
};

// What the command line gives in place of the environment's settings;
// null keeps the environment's, and an empty one counts as unset as there.
struct GivenSettings {
    const char* drive_a;      // --drive, for ZEB_DRIVE_A
    const char* format_a;     // --format, for ZEB_FORMAT_A
    const char* first_number; // --first, for ZEB_FIRST_NUMBER
};

// Reads the settings, against the current directory of then; `given`
// (null: none) takes the place of the environment's. A later call reads
// them afresh (the tests do so); drive_setting calls it first if nobody has.
void read_drive_settings(const GivenSettings* given = nullptr);

// Drive 1 (A:) or 2 (B:); null for any other number.
const DriveSetting* drive_setting(int drive);

// The drive's name for diskette #`diskette` (from 1): its directory, with
// the number in the '#' runs when it is numbered, into `out` (kPathBytes).
// False when the drive has no usable name or the name is longer than a path.
bool diskette_name(const DriveSetting& d, int diskette, char* out);

// The number the drive's name takes for diskette #`diskette`; false when
// the drive is not numbered or its first number is no number.
bool number_in_name(const DriveSetting& d, int diskette, std::uint64_t* number);

// Drive 1 or 2 takes `value` (not empty) as if ZEB_DRIVE_x held it, against
// the current directory of now; its format stays.
void set_drive_directory(int drive, const char* value);

// The number diskette #`diskette` takes in the drive's names and labels:
// ZEB_FIRST_NUMBER's count for a numbered drive, else the diskette's own.
std::uint64_t drive_number(const DriveSetting& d, int diskette);

// The format of a virtual diskette: the setting's, else 1.44M; and its text.
DiskFormat virtual_format(const DriveSetting& d);
const char* virtual_format_text(const DriveSetting& d);
// Whether a directory of this setting is a virtual diskette (its format's
// units less its tree), else a file system's own units.
inline bool is_virtual_directory(const DriveSetting& d) { return d.is_default || d.is_numbered || d.has_format; }

// A drive space that says the drive is invalid, its line empty.
DriveSpace invalid_space();

// Why the drive cannot be used at all, before its name is resolved: the
// invalid drive's line, or an empty message.
DriveSpace setting_failure(const DriveSetting& d);

// The invalid drive's line for a failed step on `path`, the drive's
// directory or image: the setting to mend, or for a default drive the
// setting that replaces it; a numbered drive's line names the diskette's
// name too. `what` comes before strerror(error).
DriveSpace drive_failure(const DriveSetting& d, const char* path, const char* what, int error);

} // namespace media
