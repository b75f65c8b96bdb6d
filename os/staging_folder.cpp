/*
 * Keeps a private folder by two descriptors, its own and its parent's, and creates and unlinks
 * relative to them. An open fd_ marks a folder as held, so make has to succeed before create_file
 * is of use. remove empties the folder, deletes it and resets the members, after which make may be
 * called again.
 */
#include "os/staging_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "os/directories.h"
#include "os/file_io.h"
#include "os/retrying.h"
#include "os/signal_hold.h"
#include "os/temp_files.h"

namespace os {

StagingFolder::~StagingFolder()
{
    char left[kPathBytes];
    remove(left); // a folder that stays is in the temporary directory, where it harms nothing
}

int StagingFolder::make(const StagingFolder* parent)
{
    char left[kPathBytes];
    remove(left);
    const char* in = parent != nullptr ? parent->path() : temporary_directory();
    char pattern[kPathBytes];
    const int length = std::snprintf(pattern, sizeof pattern, "%s/%s", in, parent != nullptr ? ".back-XXXXXX" : "zeb-XXXXXX");
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof pattern)
        return ENAMETOOLONG;
    DirFile in_dir = open_directory(in);
    if (in_dir.error != 0)
        return in_dir.error;
    // Held until the return, so that no asynchronous signal is handled between the folder's
    // creation and its registration.
    SignalHold hold;
    if (mkdtemp(pattern) == nullptr)
        return errno;
    DirFile made = open_directory(pattern);
    const char* name = std::strrchr(pattern, '/') + 1;
    if (made.error != 0 || !register_temp_folder(in_dir.fd.get(), name, made.fd.get())) {
        rmdir(pattern);
        return made.error != 0 ? made.error : EMFILE;
    }
    // A move keeps the descriptor numbers that were registered; remove later forgets the folder by
    // fd_'s number.
    parent_fd_ = std::move(in_dir.fd);
    fd_ = std::move(made.fd);
    std::snprintf(name_, sizeof name_, "%s", name);
    std::memcpy(path_, pattern, static_cast<std::size_t>(length) + 1);
    return 0;
}

StagingFolder::NewFile StagingFolder::create_file(const char* name, unsigned source_permissions)
{
    const mode_t mode = static_cast<mode_t>(copy_file_mode(source_permissions));
    NewFile file{0, UniqueFd(open_retrying(fd_.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode))};
    if (!file.fd.is_open())
        file.error = errno;
    return file;
}

int StagingFolder::remove_file(const char* name) { return unlink_in(fd_.get(), name); }

int StagingFolder::remove(char* left)
{
    left[0] = '\0';
    if (!fd_.is_open())
        return 0;
    int error = 0;
    {
        // The listing owns a duplicate, so its end leaves fd_ open for the steps below.
        DirectoryListing listing(UniqueFd(fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0)));
        while (const char* entry = listing.next()) {
            const int failed = unlink_in(fd_.get(), entry);
            // ENOENT counts as done, the entry being gone; after another failure the loop still
            // goes on, and the first error stands.
            if (failed != 0 && failed != ENOENT && error == 0) {
                error = failed;
                std::snprintf(left, kPathBytes, "%.2000s/%.255s", path_, entry);
            }
        }
        if (error == 0)
            error = listing.error();
    }
    SignalHold hold;
    if (unlinkat(parent_fd_.get(), name_, AT_REMOVEDIR) != 0 && error == 0) {
        error = errno;
        std::memcpy(left, path_, sizeof path_);
    }
    // Done even when the folder stays, and before fd_ is closed, while its number cannot yet
    // belong to another file.
    forget_temp_folder(fd_.get());
    fd_.reset();
    parent_fd_.reset();
    name_[0] = '\0';
    path_[0] = '\0';
    return error;
}

} // namespace os
