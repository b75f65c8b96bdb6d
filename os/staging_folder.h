// A private folder (mode 0700) that a call stages its files in, under the
// names they take on the medium: made in the system's temporary directory
// (TMPDIR when it is absolute, else /tmp) or inside another staging folder,
// registered so that a signal removes it with what it holds, and removed
// with it when it goes.
#pragma once

#include "os/cleanup.h"
#include "os/limits.h"
#include "os/unique_fd.h"

namespace os {

class StagingFolder {
public:
    StagingFolder() = default;
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();

    // Makes the folder, in the temporary directory, or in `parent` (its name
    // then begins with a '.', which no staged file's does): 0, or the errno.
    int make(const StagingFolder* parent = nullptr);
    bool is_made() const { return fd_.is_open(); }
    int fd() const { return fd_.get(); }
    const char* path() const { return path_; }

    // A new file `name` in the folder, open for writing, with no more
    // permissions for group and others than `source_permissions` (as
    // create_temp_file makes its files); a file of that name is never
    // replaced (EEXIST). No one else may look into the folder, so the file
    // needs no temporary name and no lock.
    struct NewFile {
        int error;
        UniqueFd fd;
    };
    NewFile create_file(const char* name, unsigned source_permissions);
    // The file `name` removed: 0, or the errno (ENOENT when it is not there).
    int remove_file(const char* name);

    // Removes the files in it and the folder: 0, or the errno of the first
    // that stays, its path in `left` (kPathBytes).
    int remove(char* left);

private:
    UniqueFd parent_fd_;
    UniqueFd fd_;
    char name_[kTempNameBytes] = "";
    char path_[kPathBytes] = "";
};

} // namespace os
