// Pure parts of the destination drives: the diskette formats of
// ZEB_FORMAT_A / ZEB_FORMAT_B and the judgement of a drive's free space.
#pragma once

#include <cstdint>

#include "os/temp_files.h"

namespace media {

// The letter of drive 1 (A:) or 2 (B:).
char drive_letter(int drive);

struct DriveSpace {
    // no_room: a numbered medium with no free unit or no free root entry;
    // it is passed over for the next number (media::pass_over).
    enum Status { ok, invalid, unfit, no_room } status;
    std::uint64_t free_units;
    std::uint64_t unit_bytes;
    // A FAT medium's second capacity: the entries its root directory has
    // free for names, the label's already taken when one is to be written.
    bool counts_entries;
    std::uint64_t free_entries;
    // invalid: the standard-error line naming the setting to mend; unfit:
    // the notice of why the drive does not fit; no_room: the medium's path.
    // No leading line break.
    char message[512];
    // unfit: what makes the drive usable ("set ZEB_FORMAT_A ... to use it."),
    // each of the two fitting a screen row.
    char remedy[256];
    // ok: a line the drive prompt says before the proposal ("" for none):
    // the diskette is one this run has written as another number.
    char notice[160];
    os::StaleTemps stale; // removed before the units were counted
};

struct DiskFormat {
    std::uint64_t units;      // data units of an empty diskette
    std::uint64_t unit_bytes; // bytes per unit
};

// The largest unit the program's counters take, and so the largest of a
// diskette.
constexpr std::uint64_t kMaxUnitBytes = 32767;

// Whole units of `unit_bytes` (at least 1) that `bytes` take: none for
// nothing, else the ceiling of the quotient.
std::uint64_t units_of(std::uint64_t bytes, std::uint64_t unit_bytes);

// The formats a setting may name, as the invalid-format message lists them.
extern const char* const kFormatNames;

// "160K", "180K", "320K", "360K", "720K", "1.2M", "1.44M", "1.68M", "2.88M" (letters
// in either case) or decimal "UNITSxBYTES" such as "9x512". False on any
// other text, an empty part, a sign, or a number past 64 bits.
bool parse_disk_format(const char* text, DiskFormat* out);

// ok, or unfit with the notice naming the setting that makes drive 1 (A:)
// or 2 (B:) usable: unit size 0 or 32768 and more, more than 32767 free
// units. `format_text` is the drive's format setting, or null when the
// figures are the file system's own; `format_name` names that setting
// (null: ZEB_FORMAT_x).
DriveSpace judge_space(int drive, std::uint64_t free_units, std::uint64_t unit_bytes,
                       const char* format_text, const char* format_name = nullptr);

// unfit, with the notice and the remedy given ("" for none), cut to fit:
// a drive refused for what it is, and offered again.
DriveSpace unfit_space(const char* message, const char* remedy);

} // namespace media
