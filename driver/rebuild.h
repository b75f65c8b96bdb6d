// zeb --rebuild CATALOG --diskette N --at PATH: diskette N written again
// from its sources, onto a new image, an empty directory or an empty FAT
// image, through the program's own copy; each source first compared with
// the SHA-256 its line records (one that is gone or changed is left out);
// the new copies appended to the catalogue as diskette N again (`rebuilt`),
// then the diskette checked where it now is.
#pragma once

#include <cstdint>

#include "catalogue/catalog_check.h"

namespace driver {

// The exit status of a rebuild: every file written and read back intact; a
// file left out or not written, or the check finding fault; nothing done
// (the catalogue cannot be read or lacks the diskette, the place refused).
constexpr int kRebuildDone = 0;
constexpr int kRebuildIncomplete = 1;
constexpr int kRebuildRefused = 2;

struct RebuildRequest {
    const char* catalog;
    std::uint32_t diskette;
    const char* at; // as --check takes it; '#' runs take the number of the diskette's medium
};

// Its lines go to `out` as the check's do ("zeb: rebuild: ..." and then
// the check's own).
int rebuild_diskette(const RebuildRequest& request, catalogue::CheckOutput& out);

} // namespace driver
