// Copies into a diskette image's root directory, one image at a time: a
// session works on a temporary copy of the image beside it (locked and
// registered for removal as a file's temporary copy is), puts host files
// into it with mtools, reads each back and compares it, and at the end
// either renames the synced copy over the image or drops it, so a killed
// run leaves the image as it was.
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
    } kind;
    int error;
    char text[256];
};

// The words for a status in the copy's message: strerror, or the image's
// own ("no space left in the image").
const char* image_status_text(const ImageStatus& status);

// Starts the session on a temporary copy of the image at `image_path`
// (a regular file). A session still open is abandoned first.
ImageStatus image_begin(const char* image_path);

// The identity of the image file of the session, as it was at its start.
os::FileId image_file_id();

// Whether the image's root holds a file whose name FAT takes for `name`
// (letters compared without regard to case); its name as stored into
// `stored` (kNameBytes).
ImageStatus image_find(const char* name, bool* is_there, char* stored);

// Puts the host file `host_path` into the root under `name`, replacing a
// file of that name only once the new copy reads back equal; on any
// failure the root holds what it held before. Names FAT cannot hold are
// refused before any program runs.
ImageStatus image_put(const char* host_path, const char* name);

// Syncs the temporary copy, renames it over the image and syncs the
// directory; the session ends either way (failed: the image is as it was).
ImageStatus image_commit();

// Ends the session and removes the temporary copy; the image is untouched.
void image_abandon();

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

} // namespace media
