/*
 * Prints the header, rows and closing totals that print_listing puts together, reading names,
 * sizes and paths from the run state.
 */
#include "listing/rows.h"

#include "terminal/console.h"

namespace listing {

void print_header()
{
    // No newline leads the header, so the heading above it must have ended its own line.
    terminal::cprintf("FID SourceFName       Size  AllocUnits Source#=Specification\n");
}

void print_row(const model::RunState& rs, int fid, int i, std::int64_t units)
{
    // An index from 0 into paths, shown from 1: source 0 prints as " 1=" and its path.
    const int source = rs.sourcePa[i];
    terminal::cprintf("%3d %-12s   %7ld   %5ld    %2d=%-25s\n", fid, rs.f_name[i],
                      static_cast<long>(rs.size[i]), static_cast<long>(units), source + 1,
                      rs.paths[source]);
}

void print_totals(const model::RunState& rs, const Totals& totals, TotalsLine line)
{
    const long size_bytes = static_cast<long>(totals.size_bytes);
    const long units = static_cast<long>(totals.units);
    // With AL at 354 and 300 units summed, 54 are left; the excluded files' line does not show
    // this.
    const long units_left = static_cast<long>(rs.search.AL - totals.units);
    switch (line) {
    case TotalsLine::proposal:
        terminal::cprintf("***TOTALS: Size %6ld, AllocatedUnits %5ld, NotAllocated %5ld\n", size_bytes, units,
                          units_left);
        return;
    case TotalsLine::too_big:
        terminal::cprintf("***TOTALS: Size %6ld, AllocatedUnits %5ld, NotAllocated %5ld; Too BIG Files\n",
                          size_bytes, units, units_left);
        return;
    case TotalsLine::excluded:
        terminal::cprintf("***TOTALS: Size %6ld,  AllocUnits%5ld\n", size_bytes, units);
        return;
    }
}

} // namespace listing
