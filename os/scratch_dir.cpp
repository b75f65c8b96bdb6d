/*
 * Makes a uniquely named directory and later empties and deletes it; path_ is set only once
 * mkdtemp has succeeded, so an empty path_ means nothing is held.
 */
#include "os/scratch_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "os/directories.h"

namespace os {

int ScratchDir::make()
{
    static_cast<void>(remove()); // a leftover in the temporary directory harms nothing
    char pattern[kPathBytes];
    const int length = std::snprintf(pattern, sizeof pattern, "%s/zeb-check-XXXXXX", temporary_directory());
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof pattern)
        return ENAMETOOLONG;
    if (mkdtemp(pattern) == nullptr)
        return errno;
    std::snprintf(path_, sizeof path_, "%s", pattern);
    return 0;
}

int ScratchDir::remove()
{
    if (!is_made())
        return 0;
    int error = 0;
    {
        DirectoryListing listing(path_);
        while (const char* name = listing.next()) {
            // Flags of 0 unlink files only: a subdirectory fails here and makes the rmdir below
            // fail too, but the first errno is kept.
            if (unlinkat(listing.fd(), name, 0) != 0 && error == 0)
                error = errno;
        }
        if (error == 0)
            error = listing.error();
    }
    if (rmdir(path_) != 0 && error == 0)
        error = errno;
    path_[0] = '\0';
    return error;
}

} // namespace os
