// All data of a run, in fixed tables: one instance for the whole run,
// passed by reference. Nothing of it is allocated per file or per diskette.
#pragma once

#include <cstdint>

#include "platform/disk.h"
#include "search/search_state.h"
#include "transfer/copy_log.h"

namespace driver {

constexpr int kMaxFiles = 1000;
constexpr int kMaxSources = 10;

struct RunState {
    // File table, largest first; equal sizes in the order found.
    std::uint64_t size[kMaxFiles];
    char f_name[kMaxFiles][platform::kNameBytes];
    int sourcePa[kMaxFiles]; // 0-based specification number
    int dest_d[kMaxFiles];   // 0 unallocated, 1..d-1 allocated, d excluded, -1 marked
    std::int64_t au[kMaxFiles];

    // Full path of each source specification, pattern included.
    char paths[kMaxSources][platform::kPathBytes];
    platform::ffblk finfo;

    search::SearchState search; // al, nalloc, ch, fn, s, smax, AL

    std::int64_t AU_SIZE; // bytes per unit of the diskette in work
    int drive;            // 1 is A:, 2 is B:

    int d;   // current diskette, from 1
    int n;   // files in the table
    int del; // files excluded for the current diskette

    transfer::CopyLog copies;
};

// The run's one instance (static storage: it is several megabytes).
RunState& run_state();

// The proposal walk: calls visit(k, i) for member k = 0 .. fn - 1 of the
// proposal with i its file index, in one pass over the file table. Valid
// while dest_d is unchanged since the last rebuild.
template <typename Visit>
void for_each_member(const RunState& rs, Visit visit)
{
    const search::SearchState& st = rs.search;
    int position = -1;
    int k = 0;
    for (int i = 0; i < rs.n && k < st.fn; ++i) {
        if (rs.dest_d[i] != 0)
            continue;
        ++position;
        if (position == st.ch[k])
            visit(k++, i);
    }
}

} // namespace driver
