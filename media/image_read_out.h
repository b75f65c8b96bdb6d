// The files of a diskette image's root read out for a check, all in one
// mcopy run, into a private scratch directory, where each is then found as
// FAT finds names (letters without regard to case). The image is only read.
#pragma once

#include <cstddef>

#include "os/file_io.h"
#include "os/limits.h"
#include "os/scratch_dir.h"

namespace media {

class ImageReadOut {
public:
    // Reads out the root of the image at `image_path`, dropping what was
    // read out before. False with why() when nothing could be read (the
    // files mcopy did read out before it failed are still found).
    bool read(const char* image_path);
    // The image read out last, "" for none.
    const char* image() const { return image_; }
    // mtools' line, or the scratch directory's errno, of a failed read.
    const char* why() const { return why_; }
    bool has_failed() const { return why_[0] != '\0'; }

    // The file read out for `name`, opened without blocking: error ENOENT
    // when the root held no such file (or it could not be read out); a name
    // FAT cannot hold is never looked for.
    os::SourceFile open_copy(const char* name) const;

    // The scratch directory and its files removed.
    void drop();

private:
    os::ScratchDir dir_;
    char image_[os::kPathBytes] = "";
    char why_[256] = "";
};

} // namespace media
