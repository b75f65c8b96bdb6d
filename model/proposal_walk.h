// The proposal walk: member k of the proposal is the file whose position in
// the unallocated list (the files with dest_d kUnallocated, counted in file
// order from 0) is ch[k]. Files an exclusion has marked keep their
// positions, so that the walk holds while one FID input is read.
#pragma once

#include "model/allocation.h"

namespace model {

// Calls take(position, i) for each file of the unallocated list, in file
// order, while take returns true.
template <typename Take>
void walk_unallocated(const RunState& rs, Take take)
{
    int position = 0;
    for (int i = 0; i < rs.n; ++i) {
        if ((is_unallocated(rs, i) || is_marked(rs, i)) && !take(position++, i))
            return;
    }
}

// Calls visit(k, i) for member k = 0 .. fn - 1 with i its file index, in
// one pass over the file table. Valid while dest_d is unchanged since the
// last rebuild, marks aside.
template <typename Visit>
void for_each_member(const RunState& rs, Visit visit)
{
    const search::SearchState& st = rs.search;
    if (st.fn <= 0)
        return;
    int k = 0;
    walk_unallocated(rs, [&](int position, int i) {
        if (position == st.ch[k])
            visit(k++, i);
        return k < st.fn;
    });
}

// File index of member k, or -1 when ch[k] points beyond the list.
int member_file(const RunState& rs, int k);

// Writes the file index of each member, in member order, to files (room for
// fn entries) and returns how many were found: fn, unless ch points beyond
// the unallocated files.
int proposal_members(const RunState& rs, int* files);

} // namespace model
