// The row layout shared by the proposal, too-big and excluded listings.
// A name longer than 12 columns or a path longer than 25 only lengthens
// its row.
#pragma once

#include <cstdint>

#include "model/run_state.h"

namespace listing {

void print_header();

// Row `fid` for file `i` of the table, with `units` on the diskette in work.
void print_row(const model::RunState& rs, int fid, int i, std::int64_t units);

// Sums of the rows a listing has printed.
struct Totals {
    std::uint64_t size_bytes = 0;
    std::int64_t units = 0;

    void add(std::uint64_t size, std::int64_t file_units)
    {
        size_bytes += size;
        units += file_units;
    }
};

} // namespace listing
