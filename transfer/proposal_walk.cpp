#include "transfer/proposal_walk.h"

namespace transfer {

int proposal_members(const driver::RunState& rs, int* files)
{
    const int fn = rs.search.fn < search::kMaxEntries ? rs.search.fn : search::kMaxEntries;
    int k = 0;
    int position = 0;
    for (int i = 0; i < rs.n && k < fn; ++i) {
        if (rs.dest_d[i] != 0) {
            continue;
        }
        if (rs.search.ch[k] == position) {
            files[k++] = i;
        }
        ++position;
    }
    return k;
}

} // namespace transfer
