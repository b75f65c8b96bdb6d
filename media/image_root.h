// The root directory of a diskette image, by the image's path: what an
// entry is (read from the image's bytes), and through mtools host files put
// in (one or many in one run), a name renamed or deleted, files read out and
// compared, the label written. Names FAT cannot hold are refused before any
// program runs; names are looked up as FAT compares them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/limits.h"
#include "os/unique_fd.h"

namespace media {

// The most files one run puts in, reads out or deletes.
constexpr int kMaxRootBatch = 1024;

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

// `what` added to the status's text, after "; " when it holds some: what
// more went wrong with the step.
void add_to_status(ImageStatus* status, const char* what);

// The words for a status in the copy's message: strerror, or the image's
// own ("no space left in the image").
const char* image_status_text(const ImageStatus& status);

// The root's entry that FAT takes for `name`: whether there is one, its
// name as listed (kNameBytes), whether it is a directory, and whether only
// its short name is `name` (another file's alias: mtools takes it for a
// clash).
struct RootEntry {
    bool is_there;
    bool is_directory;
    bool is_alias;
    char stored[os::kNameBytes];
    std::uint32_t first_cluster; // where its bytes begin, and how many the entry gives
    std::uint32_t size;
};
ImageStatus find_root_entry(const char* image_path, const char* name, RootEntry* out);

// The root of the image at `image_path` read into the root listing
// (root_listing.h), for many look-ups; then the look-up of `name` in it.
ImageStatus list_image_root(const char* image_path);
void find_in_root_listing(const char* name, RootEntry* out);

// mcopy of the host file into the root under `name`, which must be free
// there, its modification time kept: a clash with another file's short name
// is name_taken.
ImageStatus copy_into_root(const char* image_path, const char* host_path, const char* name);
ImageStatus rename_in_root(const char* image_path, const char* from, const char* to);
ImageStatus delete_in_root(const char* image_path, const char* name);

// One mcopy of the `count` host files `host_paths` (each one's name the
// name it takes, which must be free) into the root, their modification
// times kept; ok when mtools says nothing failed, else its first line.
ImageStatus copy_all_into_root(const char* image_path, const char* const* host_paths, int count);

// mdel of the root's files `names` (as listed), in one run.
ImageStatus delete_all_in_root(const char* image_path, const char* const* names, int count);

// The image's volume label set to `label` (mlabel: the root's entry and
// the boot sector's field), as the root then holds it: root_full where it
// has no entry for it.
ImageStatus label_root(const char* image_path, const char* label);

// Test seam: the read-back of the nth image_put from now (1-based) compares
// as different, once; 0 disarms.
void set_image_read_back_fault(int nth);

// For image_put: whether this put's read-back is the one the seam fails.
bool is_read_back_faulted();

} // namespace media
