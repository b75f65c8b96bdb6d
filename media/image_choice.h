// The choice of a diskette image as a drive's diskette: a missing image
// made freshly formatted in the drive's format (with the diskette's label),
// an existing one locked and read, refused when it is no FAT12/FAT16 image
// (an invalid drive) or one that a write must not trust or would split.
#pragma once

#include "media/drive_settings.h"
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
};

// The image's free clusters as the drive's units, and its free root
// entries (less one for a label it is to get and has no entry for).
DriveSpace choose_image(ImageChoice& c);

} // namespace media
