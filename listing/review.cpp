#include "listing/review.h"

#include "listing/rows.h"
#include "model/allocation.h"
#include "model/proposal_walk.h"
#include "terminal/console.h"
#include "os/file_search.h"

namespace listing {

void review(const model::RunState& rs)
{
    terminal::cprintf("\n***Proposed For Destination Diskette #%-d:", rs.d);
    terminal::cprintf("\n   (in %c:, %-ld AllocUnits, %-ld bytes in each)\n", media::drive_letter(rs.drive),
                      static_cast<long>(rs.search.AL), static_cast<long>(rs.AU_SIZE));
    print_header();
    Totals totals;
    model::for_each_member(rs, [&](int k, int i) {
        print_row(rs, k + 1, i, rs.au[i]);
        totals.add(rs.size[i], rs.au[i]);
    });
    terminal::cprintf("***TOTALS: Size %6ld, AllocatedUnits %5ld, NotAllocated %5ld\n",
                      static_cast<long>(totals.size_bytes), static_cast<long>(totals.units),
                      static_cast<long>(rs.search.AL - totals.units));
}

void list_too_big(const model::RunState& rs)
{
    terminal::cprintf("\n***ALL Remaining Files Are Too Big For Destination Diskette #%d:", rs.d);
    terminal::cprintf("\n   (in %c:, %ld AllocUnits, %ld bytes in each)", media::drive_letter(rs.drive),
                      static_cast<long>(rs.search.AL), static_cast<long>(rs.AU_SIZE));
    terminal::cprintf("\n");
    print_header();
    Totals totals;
    int fid = 0;
    for (int i = 0; i < rs.n; ++i) {
        if (!model::is_unallocated(rs, i))
            continue;
        const std::int64_t units = model::file_units(rs, i);
        print_row(rs, ++fid, i, units);
        totals.add(rs.size[i], units);
    }
    terminal::cprintf("***TOTALS: Size %6ld, AllocatedUnits %5ld, NotAllocated %5ld; Too BIG Files\n",
                      static_cast<long>(totals.size_bytes), static_cast<long>(totals.units),
                      static_cast<long>(rs.search.AL - totals.units));
}

} // namespace listing
