/*
 * Prints the proposal and the too-big listing under headings with the diskette's number and
 * capacity, and two notices about a full root directory. Both listings go through print_listing
 * but get their units differently: the proposal shows the stored au values, the other counts them
 * through files_where. The run state is only read.
 */
#include "listing/review.h"

#include "listing/rows.h"
#include "model/allocation.h"
#include "model/proposal_walk.h"
#include "terminal/console.h"

namespace listing {

void review(const model::RunState& rs)
{
    terminal::cprintf("\n***Proposed For Destination Diskette #%-d:", rs.d);
    terminal::cprintf("\n   (in %c:, %-ld AllocUnits, %-ld bytes in each)\n", media::drive_letter(rs.drive),
                      static_cast<long>(rs.search.AL), static_cast<long>(rs.AU_SIZE));
    // The members in member order, which is file order; each with the units
    // the rebuild gave it.
    const auto members = [&rs](auto take) {
        // The first argument is dropped because print_listing numbers the rows itself; i is the
        // index into the file table.
        model::for_each_member(rs, [&](int, int i) { take(i, rs.au[i]); });
    };
    print_listing(rs, members, TotalsLine::proposal);
}

void list_too_big(const model::RunState& rs)
{
    terminal::cprintf("\n***ALL Remaining Files Are Too Big For Destination Diskette #%d:", rs.d);
    terminal::cprintf("\n   (in %c:, %ld AllocUnits, %ld bytes in each)", media::drive_letter(rs.drive),
                      static_cast<long>(rs.search.AL), static_cast<long>(rs.AU_SIZE));
    terminal::cprintf("\n");
    print_listing(rs, files_where(rs, model::is_unallocated), TotalsLine::too_big);
}

void note_root_full(const model::RunState& rs)
{
    // The suffix completes "entr": 1 gives "1 free entry", 0 gives "0 free entries".
    terminal::cprintf("\n   The root directory is full: no name fits its %ld free entr%s.",
                      static_cast<long>(rs.search.free_dir_entries), rs.search.free_dir_entries == 1 ? "y" : "ies");
}

void note_no_collection_fits(const model::RunState& rs)
{
    terminal::cprintf("\n   No collection found fits the root directory's %ld free entr%s.",
                      static_cast<long>(rs.search.free_dir_entries), rs.search.free_dir_entries == 1 ? "y" : "ies");
}

} // namespace listing
