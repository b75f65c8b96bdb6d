// The one-write append of a text file's lines, synced, that never leaves a
// partial line behind.
#pragma once

#include <cstddef>

#include "os/limits.h"

namespace os {

struct Appended {
    int error;        // errno of the call that failed, EIO for a short write; 0 when done
    FileId id;        // the file's device and inode, once it was opened
    char reason[128]; // strerror(error), or what the short write left; "" when done
};

// Appends `bytes` to the regular file `path` with one write(2) on an
// O_APPEND descriptor, then fsync. The first `lead_count` bytes (a header
// line) go out only when the file is new or empty. A new file is created
// (mode 0666 before the umask) and its directory synced. A short write is
// cut off again, so the file never ends in a partial line, and reported;
// a file it created is then removed again, while it is still empty.
Appended append_synced(const char* path, const char* bytes, std::size_t count, std::size_t lead_count);

} // namespace os
