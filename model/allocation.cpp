/*
 * Tracks in dest_d where each file goes while diskettes are filled one after another, with nalloc
 * counting the files still to allocate and del those set aside. rebuild lists the unallocated
 * files for the search, and accept turns the proposal into assignments to diskette d and moves on
 * to the next. Setting files aside takes two steps: mark_member or mark_excluded_row marks them
 * and shifts the counts, then exclude_marked or recall_marked settles all marks.
 */
#include "model/allocation.h"

#include "media/name_settings.h"
#include "model/proposal_walk.h"

namespace model {

namespace {

// File index of row `row` (from 1) of the listing of excluded files,
// counting marked files too so rows hold while one FID input is read.
int excluded_row_file(const RunState& rs, int row)
{
    int seen = 0;
    for (int i = 0; i < rs.n; ++i) {
        // With files 2, 5 and 9 excluded, row 2 is file 5, also once file 2 is marked.
        if ((is_excluded(rs, i) || is_marked(rs, i)) && ++seen == row)
            return i;
    }
    return -1;
}

// Whether some file of the list fits both the free units and the free
// entries.
bool has_room_for_one(const RunState& rs)
{
    const search::SearchState& st = rs.search;
    for (int x = 0; x < st.nalloc; ++x) {
        if (st.al[x] <= st.AL && st.dir_entries[x] <= st.free_dir_entries)
            return true;
    }
    return false;
}

void settle_marks(RunState& rs, int state)
{
    for (int i = 0; i < rs.n; ++i) {
        if (is_marked(rs, i))
            rs.dest_d[i] = state;
    }
}

} // namespace

void set_room(RunState& rs, const media::DriveSpace& space)
{
    rs.AU_SIZE = static_cast<std::int64_t>(space.unit_bytes);
    rs.search.AL = static_cast<std::int64_t>(space.free_units);
    rs.search.has_dir_entry_limit = space.counts_entries;
    // A root holds at most 65535 entries.
    rs.search.free_dir_entries = space.counts_entries ? static_cast<int>(space.free_entries) : 0;
}

void start_allocation(RunState& rs)
{
    for (int i = 0; i < kMaxFiles; ++i)
        rs.dest_d[i] = kUnallocated;
    rs.del = 0;
    rs.d = 1;
}

Rebuilt rebuild(RunState& rs)
{
    search::SearchState& st = rs.search;
    st.smax = st.AL;
    st.nalloc = 0;
    for (int i = 0; i < rs.n; ++i) {
        if (!is_unallocated(rs, i))
            continue;
        rs.au[i] = file_units(rs, i);
        // Filled at the same index as al, and only under an entry limit; has_room_for_one must not
        // be asked without one.
        if (st.has_dir_entry_limit)
            st.dir_entries[st.nalloc] = media::entries_for_name(rs.drive, rs.f_name[i]);
        st.al[st.nalloc++] = rs.au[i];
    }
    st.al[st.nalloc] = 0;

    // Testing the last file alone relies on the files running from largest to smallest: if the
    // smallest does not fit, none does.
    const bool is_too_big = st.nalloc > 0 && st.al[st.nalloc - 1] > st.AL;
    const bool is_root_full = !is_too_big && st.nalloc > 0 && st.has_dir_entry_limit && !has_room_for_one(rs);
    st.out_of_dir_entries = is_root_full;
    if (is_too_big || is_root_full) {
        st.s = 0;
        st.fn = 0;
        return is_too_big ? Rebuilt::too_big : Rebuilt::root_full;
    }
    return Rebuilt::listed;
}

void mark_all_copied(RunState& rs)
{
    for (int k = 0; k < rs.search.fn; ++k)
        rs.copies.member_copied[k] = true;
}

int accept(RunState& rs, FailedCopies failed)
{
    search::SearchState& st = rs.search;
    int members[kMaxFiles];
    // Taken before the excluded files go back to unallocated, since al numbers only the files that
    // were unallocated at rebuild.
    const int found = proposal_members(rs, members);
    for (int i = 0; i < rs.n; ++i) {
        if (is_excluded(rs, i))
            rs.dest_d[i] = kUnallocated;
    }
    int assigned = 0;
    for (int k = 0; k < found; ++k) {
        if (rs.copies.member_copied[k]) {
            rs.dest_d[members[k]] = rs.d;
            ++assigned;
        } else if (failed == FailedCopies::left_out) {
            rs.dest_d[members[k]] = kLeftOut;
            ++assigned; // no longer to allocate either
        }
    }
    // With 8 listed, 2 excluded and 5 assigned, 8 + 2 - 5 leaves 5; a failed copy not left out
    // stays in the count.
    st.nalloc = st.nalloc + rs.del - assigned;
    rs.del = 0;
    // When nothing remains, d stays on the last diskette.
    if (st.nalloc > 0)
        ++rs.d;
    return st.nalloc;
}

bool mark_member(RunState& rs, int k)
{
    const int i = member_file(rs, k);
    if (i < 0 || !is_unallocated(rs, i))
        return false;
    rs.dest_d[i] = kMarked;
    --rs.search.nalloc;
    ++rs.del;
    return true;
}

// No count changes here, as mark_member has already moved each file from nalloc to del.
void exclude_marked(RunState& rs) { settle_marks(rs, rs.d); }

bool mark_excluded_row(RunState& rs, int row)
{
    const int i = excluded_row_file(rs, row);
    if (i < 0 || !is_excluded(rs, i))
        return false;
    rs.dest_d[i] = kMarked;
    ++rs.search.nalloc;
    --rs.del;
    return true;
}

void recall_marked(RunState& rs) { settle_marks(rs, kUnallocated); }

} // namespace model
