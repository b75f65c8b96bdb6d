// The root directory of a diskette image through mtools, by the image's
// path: what an entry is, a host file put in, a name renamed or deleted, a
// file read out and compared. Names FAT cannot hold are refused before any
// program runs; names are looked up as FAT compares them.
#pragma once

#include <cstddef>

#include "os/limits.h"
#include "os/unique_fd.h"

namespace media {

struct ImageStatus {
    enum Kind {
        ok,
        system,     // `error` holds the errno
        bad_name,   // a name FAT cannot hold as it is; `text` says why
        image_full, // no free cluster left for the file
        root_full,  // no entry left in the root directory
        name_taken, // another file holds the name (as its short name)
        differs,    // the copy read back is not the file put in
        tool,       // mtools failed otherwise; `text` holds its line
        no_session,
        refused,    // the image is not to be written, or its write not to be kept: `text` says why
    } kind;
    int error;
    char text[256];
};

ImageStatus image_status(ImageStatus::Kind kind, int error = 0, const char* text = "");

// The words for a status in the copy's message: strerror, or the image's
// own ("no space left in the image").
const char* image_status_text(const ImageStatus& status);

// The root's entry that FAT takes for `name`: whether there is one, its
// name as stored (kNameBytes), and whether it is a directory.
struct RootEntry {
    bool is_there;
    bool is_directory;
    char stored[os::kNameBytes];
};
ImageStatus find_root_entry(const char* image_path, const char* name, RootEntry* out);

// mcopy of the host file into the root under `name`, which must be free
// there: a clash with another file's short name is name_taken.
ImageStatus copy_into_root(const char* image_path, const char* host_path, const char* name);
ImageStatus rename_in_root(const char* image_path, const char* from, const char* to);
ImageStatus delete_in_root(const char* image_path, const char* name);

// The root's file `name` equals the host file, read back out.
ImageStatus reads_back_equal(const char* image_path, const char* host_path, const char* name);

// The copy named `name` (as FAT compares names) in the root of the image at
// `image_path`, read out without a session: the image is only read. With
// `is_there` and a status ok, `fd` reads its bytes from the start (the
// copy is gone with it); a name FAT cannot hold is bad_name, nothing run.
struct ImageCopy {
    ImageStatus status;
    bool is_there;
    os::UniqueFd fd;
};
ImageCopy image_read_copy(const char* image_path, const char* name);

// Test seam: the read-back of the nth image_put from now (1-based) compares
// as different, once; 0 disarms.
void set_image_read_back_fault(int nth);

// For image_put: whether this put's read-back is the one the seam fails.
bool is_read_back_faulted();

} // namespace media
