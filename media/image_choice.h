// The choice of a diskette image as a drive's diskette: a missing image
// made freshly formatted in the drive's format (with the diskette's label),
// an existing one locked and read, refused when it is no FAT12/FAT16 image
// (an invalid drive) or one that a write must not trust or would split.
#pragma once

#include <cstddef>

#include "media/drive_settings.h"
#include "media/image_file.h"
#include "media/medium.h"
#include "os/file_lock.h"

namespace media {

struct ImageChoice {
    int drive;
    const DriveSetting* setting;
    const char* path;  // the image
    const char* label; // the label it is to have, "" for none
    os::FileLock lock; // the image's, when the drive is taken
    VolumeName volume; // its serial and label as found
    bool is_unmade;    // a numbered image not there yet: made when a call begins in it
};

// The image's free clusters as the drive's units, and its free root
// entries (less one for a label it is to get and has no entry for).
// A numbered image not there yet is not made here: it offers what a fresh
// one of its format has (is_unmade), and make_chosen_image makes it.
DriveSpace choose_image(ImageChoice& c);

// Makes the image of `c` that choose_image left unmade, with its label;
// false with `why`. Its serial and label as made into `volume`.
bool make_chosen_image(const ImageChoice& c, char* why, std::size_t why_size, VolumeName* volume);

// A FAT medium's room judged for drive `drive` (letter `letter`), whose
// path `path` names it in a refusal, `remedy` saying what makes it usable.
struct FatJudging {
    int drive;
    char letter;
    const char* path;
    const char* label; // the label the diskette is to have, "" for none
    const char* remedy;
};

// The medium's free clusters as the drive's units and its free root entries
// (less one for a label it is to get and has no entry for), its serial and
// label into `volume`; unfit where they do not fit the program's counters.
DriveSpace judge_fat_space(const FatJudging& judging, const ImageSpace& image, VolumeName* volume);

// Whether the drive's settings can work for the image, before anything is
// made or written: ok, or the invalid drive's line.
DriveSpace check_image_setting(const ImageChoice& c);

} // namespace media
