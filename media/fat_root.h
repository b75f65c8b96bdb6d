// The files of a FAT root directory read from its bytes, named as mtools
// lists them (mdir -a -b): the long name where a sound chain of long-name
// entries goes with the short entry, else the short name, code page 850,
// with its case bits. And the volume label's entry. No system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/volume_name.h"
#include "os/limits.h"

namespace media {

// "BASENAME.EXT" and its NUL, each byte of code page 850 up to three of UTF-8.
constexpr int kShortNameBytes = 3 * 11 + 2;

struct RootName {
    char listed[os::kNameBytes];          // as mtools lists it
    char short_name[kShortNameBytes];     // the short entry as stored, upper case, code page 850 in UTF-8
    bool is_directory;
    std::size_t slot;                     // of the short entry
    std::uint32_t first_cluster;          // of its chain, 0 for an empty file
    std::uint32_t size;                   // bytes, as the entry gives them
};

// Walks the files and directories of `entry_count` 32-byte entries of `root`
// in their order; deleted entries, the label, "." and ".." are passed over.
struct RootCursor {
    const unsigned char* root;
    std::size_t entry_count;
    std::size_t at;
};
bool next_root_name(RootCursor& cursor, RootName* out);

// The label's entry of the root: false when it has none; the label without
// its trailing blanks otherwise.
bool find_volume_label(const unsigned char* root, std::size_t entry_count, char (&label)[kLabelBytes]);

} // namespace media
