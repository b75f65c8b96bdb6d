#include "listing/review.h"

#include "driver/units.h"
#include "listing/rows.h"
#include "platform/console.h"

namespace listing {

namespace {

char drive_letter(const driver::RunState& rs) { return static_cast<char>(64 + rs.drive); }

} // namespace

void review(const driver::RunState& rs, int d)
{
    platform::cprintf("\n***Proposed For Destination Diskette #%-d:", d);
    platform::cprintf("\n   (in %c:, %-ld AllocUnits, %-ld bytes in each)\n", drive_letter(rs),
                      static_cast<long>(rs.search.AL), static_cast<long>(rs.AU_SIZE));
    print_header();
    Totals totals;
    driver::for_each_member(rs, [&](int k, int i) {
        print_row(rs, k + 1, i, rs.au[i]);
        totals.add(rs.size[i], rs.au[i]);
    });
    platform::cprintf("***TOTALS: Size %6ld, AllocatedUnits %5ld, NotAllocated %5ld\n",
                      static_cast<long>(totals.size_bytes), static_cast<long>(totals.units),
                      static_cast<long>(rs.search.AL - totals.units));
}

void list_too_big(const driver::RunState& rs, int d)
{
    platform::cprintf("\n***ALL Remaining Files Are Too Big For Destination Diskette #%d:", d);
    platform::cprintf("\n   (in %c:, %ld AllocUnits, %ld bytes in each)", drive_letter(rs),
                      static_cast<long>(rs.search.AL), static_cast<long>(rs.AU_SIZE));
    platform::cprintf("\n");
    print_header();
    Totals totals;
    int fid = 0;
    for (int i = 0; i < rs.n; ++i) {
        if (rs.dest_d[i] > 0)
            continue;
        const std::int64_t units = driver::unit_count(rs.size[i], rs.AU_SIZE);
        print_row(rs, ++fid, i, units);
        totals.add(rs.size[i], units);
    }
    platform::cprintf("***TOTALS: Size %6ld, AllocatedUnits %5ld, NotAllocated %5ld; Too BIG Files\n",
                      static_cast<long>(totals.size_bytes), static_cast<long>(totals.units),
                      static_cast<long>(rs.search.AL - totals.units));
}

} // namespace listing
