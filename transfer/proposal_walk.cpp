/*
 * Flattens the driver's member walk into an array.
 */
#include "transfer/proposal_walk.h"

namespace transfer {

int proposal_members(const driver::RunState& rs, int* files)
{
    int found = 0;
    driver::for_each_member(rs, [&](int k, int i) {
        files[k] = i;
        // Last k plus one: 3 after member 2.
        found = k + 1;
    });
    return found;
}

} // namespace transfer
