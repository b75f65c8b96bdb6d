// The images this run wrote into and the names it wrote there, so that the
// copy can tell its own copies: an image by its directory, its name there
// and its volume serial (a commit gives the image a new inode, so the inode
// cannot tell it), a name as FAT compares names.
#pragma once

#include <cstdint>

#include "media/medium.h"

namespace media {

// The row of the image at `path` in the run's table: the directory of the
// file the name leads to (links followed), the file's name there, its
// serial; -1 when it cannot be read or the table is full.
int identify_image(const char* path);
// The same for a medium whose serial has just been read.
int identify_image(const char* path, std::uint32_t serial);

// The identity of the name in the image of row `image`: false when this
// run wrote no such name there and `is_new` is false, or the table is full.
bool entry_id(int image, const char* name, bool is_new, CopyId* out);

} // namespace media
