// A private directory for files read out of a diskette image to be compared:
// made with mkdtemp under $TMPDIR (or /tmp), mode 0700, its files removed
// with it when it goes.
#pragma once

#include "os/limits.h"

namespace os {

class ScratchDir {
public:
    ScratchDir() = default;
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() { static_cast<void>(remove()); } // a leftover in the temporary directory harms nothing

    // A new, empty directory; one held before is removed first. 0, or the
    // errno of mkdtemp (ENAMETOOLONG when $TMPDIR is too long).
    int make();
    // The directory and the files in it (not below it) removed; safe to
    // repeat. 0, or the errno of the first step that failed (the
    // directory is let go of either way).
    int remove();
    bool is_made() const { return path_[0] != '\0'; }
    const char* path() const { return path_; }

private:
    char path_[kPathBytes] = "";
};

} // namespace os
