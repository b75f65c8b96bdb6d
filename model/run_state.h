// All data of a run, in fixed tables: one instance for the whole run,
// passed by reference. Nothing of it is allocated per file or per diskette.
#pragma once

#include <cstdint>
#include <utility>

#include "model/copy_log.h"
#include "model/limits.h"
#include "os/file_search.h"
#include "media/disk_format.h"
#include "search/search_state.h"

namespace model {

struct RunState {
    // File table, largest first; equal sizes in the order found. Every
    // array indexed by file row, here and in `copies`, is listed in
    // swap_files below, which is how rows are reordered.
    std::uint64_t size[kMaxFiles];
    char f_name[kMaxFiles][os::kNameBytes];
    int sourcePa[kMaxFiles]; // 0-based specification number
    int dest_d[kMaxFiles];   // allocation state: model/allocation.h
    std::int64_t au[kMaxFiles];

    // Full path of each source specification, pattern included.
    char paths[kMaxSources][os::kPathBytes];
    os::ffblk finfo;

    // al, nalloc, ch, fn, s, smax, AL; on a FAT diskette also its root's
    // free entries (set with AL) and each file's (rebuilt with al).
    search::SearchState search;

    std::int64_t AU_SIZE; // bytes per unit of the diskette in work
    int drive;            // 1 is A:, 2 is B:

    int d;   // current diskette, from 1
    int n;   // files in the table
    int del; // files excluded for the current diskette

    CopyLog copies;
};

// The run's one instance (static storage: it is several megabytes).
RunState& run_state();

// Swaps rows a and b of every array indexed by file row.
inline void swap_files(RunState& rs, int a, int b)
{
    std::swap(rs.size[a], rs.size[b]);
    std::swap(rs.f_name[a], rs.f_name[b]);
    std::swap(rs.sourcePa[a], rs.sourcePa[b]);
    std::swap(rs.dest_d[a], rs.dest_d[b]);
    std::swap(rs.au[a], rs.au[b]);
    std::swap(rs.copies.selected[a], rs.copies.selected[b]);
}

// The allocation units file i needs on the diskette in work.
inline std::int64_t file_units(const RunState& rs, int i)
{
    return static_cast<std::int64_t>(media::units_of(rs.size[i], static_cast<std::uint64_t>(rs.AU_SIZE)));
}

} // namespace model
