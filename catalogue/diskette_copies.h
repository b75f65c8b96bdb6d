// The copies of one diskette as its catalogue lists them, for a rebuild:
// the diskette of that number that the catalogue's last run to write one
// wrote, each copy by its newest line, in the order the copies were first
// written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/fat_volume.h"
#include "model/limits.h"
#include "os/limits.h"
#include "os/sha256.h"

namespace catalogue {

struct DisketteCopy {
    char name[os::kNameBytes];
    char source[os::kPathBytes];
    std::uint64_t size;
    char sha256[os::kSha256HexBytes];
};

// Another diskette of the same run and drive: where its medium was, so that
// a new image can take the format the others have.
struct SiblingDisk {
    char drive;
    char destination[os::kPathBytes];
    std::uint32_t diskette;
    bool has_number;
    std::uint64_t number;
};
constexpr int kMaxSiblings = 8;

struct DisketteCopies {
    std::uint32_t diskette;
    std::uint32_t run;
    char drive; // of its newest line
    bool has_number;
    std::uint64_t number;
    char label[media::kLabelBytes];
    int count;
    DisketteCopy copies[model::kMaxCopies];
    int sibling_count; // the first kMaxSiblings other diskettes of the run on each drive
    SiblingDisk siblings[2 * kMaxSiblings];
};

// Reads the catalogue at `catalog_path` for diskette `diskette`, noting
// every volume serial it records (media::note_serial_in_use). False with
// `why` (no line break, the catalogue named escaped) when it cannot be
// read, holds no such diskette, or lists more copies on it than a diskette
// of this program holds.
bool read_diskette_copies(const char* catalog_path, std::uint32_t diskette, DisketteCopies& copies, char* why,
                          std::size_t why_size);

} // namespace catalogue
