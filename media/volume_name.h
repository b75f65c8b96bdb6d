// What tells one diskette from another besides its path: a FAT medium's
// volume serial number and label.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

// A label is at most 11 bytes of code page 850; as UTF-8 each takes at most
// three bytes.
constexpr std::size_t kLabelMax = 33;
constexpr std::size_t kLabelBytes = kLabelMax + 1;

struct VolumeName {
    bool has_serial;
    std::uint32_t serial;
    bool has_label;          // the root holds a label's entry
    char label[kLabelBytes]; // UTF-8, trailing blanks dropped, as DOS reads it; "" for none
    int root_files;          // files and directories in the root (no label, no long-name part)
};

} // namespace media
