/*
 * Resolves proposal positions to file rows through the shared walks, which count only unallocated
 * and marked files.
 */
#include "model/proposal_walk.h"

namespace model {

int member_file(const RunState& rs, int k)
{
    const int wanted = rs.search.ch[k];
    int found = -1;
    walk_unallocated(rs, [&](int position, int i) {
        if (position != wanted)
            return true;
        found = i;
        return false;
    });
    return found;
}

int proposal_members(const RunState& rs, int* files)
{
    int found = 0;
    for_each_member(rs, [&](int k, int i) {
        files[k] = i;
        // Members arrive in order, so the last k plus one is the count.
        found = k + 1;
    });
    return found;
}

} // namespace model
