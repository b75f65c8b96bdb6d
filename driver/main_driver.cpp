#include "driver/main_driver.h"

#include "destination/insdisk.h"
#include "driver/banner.h"
#include "driver/menu.h"
#include "driver/units.h"
#include "listing/review.h"
#include "platform/console.h"
#include "search/proposal.h"
#include "sources/fill_array.h"

namespace driver {

void rebuild(RunState& rs)
{
    search::SearchState& st = rs.search;
    st.smax = st.AL;
    st.nalloc = 0;
    for (int i = 0; i < rs.n; ++i) {
        if (rs.dest_d[i] != 0)
            continue;
        rs.au[i] = unit_count(rs.size[i], rs.AU_SIZE);
        st.al[st.nalloc++] = rs.au[i];
    }
    st.al[st.nalloc] = 0;

    if (st.nalloc > 0 && st.al[st.nalloc - 1] > st.AL) {
        listing::list_too_big(rs, rs.d);
        st.s = 0;
        st.fn = 0;
        return;
    }
    search::first_proposal(st);
}

int accept(RunState& rs)
{
    search::SearchState& st = rs.search;
    int assigned = 0;
    int position = -1;
    int k = 0;
    for (int i = 0; i < rs.n; ++i) {
        if (rs.dest_d[i] == 0) {
            ++position;
            if (k < st.fn && position == st.ch[k]) {
                // A member whose copy failed stays a candidate for the next diskette.
                if (rs.copies.member_copied[k]) {
                    rs.dest_d[i] = rs.d;
                    ++assigned;
                }
                ++k;
            }
        } else if (rs.dest_d[i] == rs.d) {
            rs.dest_d[i] = 0;
        }
    }
    st.nalloc = st.nalloc + rs.del - assigned;
    rs.del = 0;
    return st.nalloc;
}

int run(RunState& rs)
{
    for (int i = 0; i < kMaxFiles; ++i)
        rs.dest_d[i] = 0;
    rs.del = 0;
    rs.d = 1;

    greetings();
    rs.n = sources::FillArray(rs);

    for (;;) {
        rs.search.AL = destination::insdisk(rs, rs.d);
        MenuExit exit = MenuExit::rebuild;
        while (exit == MenuExit::rebuild) {
            rebuild(rs);
            exit = menu(rs);
        }
        if (exit == MenuExit::end) {
            platform::cprintf("\n%-d files have not been allocated.", rs.search.nalloc + rs.del);
            return 0;
        }
        if (accept(rs) == 0) {
            platform::cprintf("\nAll files have been allocated.");
            return 0;
        }
        ++rs.d;
    }
}

} // namespace driver
