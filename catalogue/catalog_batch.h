// The lines of one append to a catalogue: a diskette's, or a Move's marks,
// or a rebuild's, behind the comment and header lines that begin a run.
#pragma once

#include <cstddef>

#include "catalogue/catalog_line.h"
#include "media/volume_name.h"
#include "model/limits.h"
#include "os/append_file.h"
#include "os/directories.h"

namespace catalogue {

// What the lines record of the medium at `place`, looked at once for all of
// them: its file system's identity (its folder's while a numbered medium is
// not made yet), and a FAT medium's serial and label (none for others).
struct LineMedium {
    int error; // of the look at its file system
    os::VolumeId id;
    media::VolumeName name;
};
LineMedium line_medium(const char* place);

// Sized for the worst case, every file's line at its longest, it is several
// megabytes: static storage only. Only the pages the lines reach are ever
// touched. One byte more for the NUL behind the last line.
constexpr std::size_t kCatalogBatchBytes = kCatalogLeadLength + model::kMaxCopies * kCatalogLineMax + 1;

struct CatalogBatch {
    std::size_t length; // bytes of lines, behind the lead
    int lines;
    char bytes[kCatalogBatchBytes]; // the comment and header lines, then the lines
};

void begin_batch(CatalogBatch& batch);
// False, nothing added, when a field is out of bounds or the batch holds
// model::kMaxCopies lines.
bool add_line(CatalogBatch& batch, const CatalogLine& line);

// What append_synced takes. The comment and header lines go out when the
// file is new or empty, and always with `starts_run`: the run's first
// append marks where its diskettes begin, so the check tells them from an
// earlier run's.
struct CatalogBytes {
    const char* bytes;
    std::size_t count;
    std::size_t lead_count; // the lead's bytes when it is written only to an empty file
};
CatalogBytes catalog_bytes(const CatalogBatch& batch, bool starts_run);

// The batch appended to the catalogue at `path` in one synced write
// (os::append_synced).
os::Appended append_batch(const char* path, const CatalogBatch& batch, bool starts_run);

} // namespace catalogue
