// The row layout shared by the proposal, too-big and excluded listings, and
// the one loop that prints a listing's rows and totals. A name longer than
// 12 columns or a path longer than 25 only lengthens its row.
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

// The line that closes a listing: the proposal's and the too-big files'
// with the units left free on the diskette, the excluded files' without.
enum class TotalsLine { proposal, too_big, excluded };

void print_totals(const model::RunState& rs, const Totals& totals, TotalsLine line);

// A listing's table: the column header, a row for each file that
// for_each_file hands to its argument as (i, units), FIDs from 1 in that
// order, then the totals line.
template <typename ForEachFile>
void print_listing(const model::RunState& rs, ForEachFile for_each_file, TotalsLine line)
{
    print_header();
    Totals totals;
    int fid = 0;
    for_each_file([&](int i, std::int64_t units) {
        print_row(rs, ++fid, i, units);
        totals.add(rs.size[i], units);
    });
    print_totals(rs, totals, line);
}

// For print_listing: the files of the table for which is_shown(rs, i)
// holds, in file order, with their units counted afresh.
template <typename IsShown>
auto files_where(const model::RunState& rs, IsShown is_shown)
{
    return [&rs, is_shown](auto take) {
        for (int i = 0; i < rs.n; ++i) {
            if (is_shown(rs, i))
                take(i, model::file_units(rs, i));
        }
    };
}

} // namespace listing
