/*
 * Follows a diskette's proposal through the run state: rebuild lists the candidate files, marking
 * excludes or recalls some of them, and accept records what was copied. The state of each file is
 * in dest_d: 0 is unallocated, -1 is marked while input goes on, and a number is a diskette. A
 * file with the current diskette's number counts as excluded until accept releases it. Proposals
 * in ch hold positions among the unallocated files, not file indexes, so a change of dest_d can
 * shift what they mean. The tests set these fields by hand.
 */
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "model/allocation.h"
#include "tests/support/run_state_fixture.h"

namespace {

using testing_support::files_of_units;
using testing_support::states;

// Files 1 and 3 are left, of 8 and 0 units. The empty file's 0 looks just like the terminator, so
// nalloc and not the first 0 tells how long the list is.
TEST(RebuildList, ListsOnlyUnallocatedFilesWithTheirUnitsAndATerminator)
{
    model::RunState& rs = files_of_units({9, 8, 3, 0}, 20);
    rs.d = 2;
    rs.dest_d[0] = 1; // allocated
    rs.dest_d[2] = 2; // excluded
    rs.del = 1;
    rs.search.al[2] = 77; // stale entry that must be overwritten by the terminator
    EXPECT_EQ(model::rebuild(rs), model::Rebuilt::listed);
    ASSERT_EQ(rs.search.nalloc, 2);
    EXPECT_EQ(rs.search.al[0], 8);
    EXPECT_EQ(rs.search.al[1], 0);
    EXPECT_EQ(rs.search.al[2], 0);
    EXPECT_EQ(rs.del, 1);
}

// The smaller file needs 8 units and only 7 are free, so no proposal is possible. The old fn and s
// must be cleared, or they would describe a combination that no longer exists.
TEST(RebuildList, SmallestFileBeyondTheFreeUnitsGivesTheEmptyProposal)
{
    model::RunState& rs = files_of_units({9, 8}, 7);
    rs.search.fn = 1;
    rs.search.s = 9;
    EXPECT_EQ(model::rebuild(rs), model::Rebuilt::too_big);
    EXPECT_EQ(rs.search.fn, 0);
    EXPECT_EQ(rs.search.s, 0);
    EXPECT_EQ(rs.search.smax, 7);
}

// Files named as given, from source 0, of the given units, on a FAT
// diskette of `free_units` and `free_entries`.
model::RunState& fat_files(std::initializer_list<std::pair<const char*, int>> files, std::int64_t free_units,
                           std::int64_t free_entries)
{
    model::RunState& rs = testing_support::fresh_run_state();
    std::strcpy(rs.paths[0], "/d/*");
    // Sizes are whole multiples of 512 bytes, so the second number of each pair is the file's unit
    // count when a unit is 512 bytes.
    for (const auto& f : files)
        testing_support::add_file(rs, f.first, static_cast<std::uint64_t>(f.second) * 512);
    rs.search.AL = free_units;
    rs.search.has_dir_entry_limit = true;
    rs.search.free_dir_entries = static_cast<int>(free_entries);
    return rs;
}

// The entries each name takes on the diskette, beside the units, in the
// list's order; a directory counts none.
TEST(RebuildList, EachFileCostsTheEntriesOfItsNameAsStored)
{
    model::RunState& rs = fat_files({{"file_with_long_name_100.bin", 5}, {"README.TXT", 4}, {"gone.txt", 3},
                                     {"ñandú102.doc", 2}, {"Mixed.Txt", 1}},
                                    100, 224);
    // The allocated file drops out of the list, so the costs after it move up: position 2 belongs
    // to the fourth file, not the third.
    rs.dest_d[2] = 1;
    ASSERT_EQ(model::rebuild(rs), model::Rebuilt::listed);
    ASSERT_EQ(rs.search.nalloc, 4);
    // A long name takes one entry for each 13 characters begun, plus the short entry: 27
    // characters need 3 + 1 = 4. "README.TXT" fits the short form and takes 1. "Mixed.Txt" is
    // short enough, but its mixed case needs a long entry too, which makes 2.
    const int expected[] = {4, 1, 2, 2};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(rs.search.dir_entries[x], expected[x]) << x;

    // The costs of the first rebuild are wiped, so that a value other than 0 below can come only
    // from the second one.
    std::fill(std::begin(rs.search.dir_entries), std::end(rs.search.dir_entries), 0);
    rs.search.has_dir_entry_limit = false;
    ASSERT_EQ(model::rebuild(rs), model::Rebuilt::listed);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(rs.search.dir_entries[x], 0) << x << ": a directory's names are not costed";
}

// When no file that fits the units fits the root's free entries, the
// diskette gets the empty proposal; one file that fits both is enough.
TEST(RebuildList, NoFileThatFitsTheEntriesLeftGivesTheEmptyProposal)
{
    // Both limits must hold for the same file. With 3 units and 2 entries, the short name fails on
    // units and the long one on entries, so neither fits although each limit alone would let one
    // through. At 2 units both fail on units, which is reported as too_big however many entries
    // are free.
    const struct {
        std::int64_t free_units;
        std::int64_t free_entries;
        model::Rebuilt rebuilt;
    } cases[] = {
        {100, 0, model::Rebuilt::root_full},
        {100, 1, model::Rebuilt::listed},    // the short name
        {3, 2, model::Rebuilt::root_full},   // the short name needs 4 units, the long one 3 entries
        {3, 3, model::Rebuilt::listed},
        {2, 100, model::Rebuilt::too_big},
    };
    for (const auto& c : cases) {
        model::RunState& rs = fat_files({{"SHORT.TXT", 4}, {"A rather long name.txt", 3}}, c.free_units,
                                        c.free_entries);
        // A proposal left from before, so that the zeros expected below show it was cleared.
        rs.search.fn = 1;
        rs.search.s = 3;
        EXPECT_EQ(model::rebuild(rs), c.rebuilt) << c.free_units << " units, " << c.free_entries << " entries";
        if (c.rebuilt != model::Rebuilt::listed) {
            EXPECT_EQ(rs.search.fn, 0);
            EXPECT_EQ(rs.search.s, 0);
        }
    }
    model::RunState& none = fat_files({}, 10, 0);
    EXPECT_EQ(model::rebuild(none), model::Rebuilt::listed) << "nothing left: the empty list as before";
}

// Positions 0 and 2 stand for files 1 and 4, which get diskette 3. File 3 goes from excluded back
// to 0, file 2 was never proposed, and file 0 keeps its earlier diskette, which gives "13003". The
// result 2 counts the files still to allocate, and as some remain, d moves on to 4.
TEST(Accept, AssignsCopiedMembersAndReleasesExcludedFiles)
{
    model::RunState& rs = files_of_units({9, 8, 7, 6, 5}, 20);
    rs.d = 3;
    rs.dest_d[0] = 1;
    rs.dest_d[3] = 3; // excluded for diskette 3
    rs.del = 1;
    // Unallocated: files 1, 2, 4 at positions 0, 1, 2; proposal holds positions 0 and 2.
    rs.search.nalloc = 3;
    rs.search.fn = 2;
    rs.search.ch[0] = 0;
    rs.search.ch[1] = 2;
    rs.copies.member_copied[0] = true;
    rs.copies.member_copied[1] = true;
    EXPECT_EQ(model::accept(rs), 2);
    EXPECT_EQ(states(rs), "13003");
    EXPECT_EQ(rs.del, 0);
    EXPECT_EQ(rs.d, 4);
}

// Only the member that was copied gets the diskette's number. The other stays 0 and is counted in
// the result, so a later diskette can take it.
TEST(Accept, FailedCopyStaysACandidateAndTheCountStaysTrue)
{
    model::RunState& rs = files_of_units({9, 8}, 20);
    rs.search.nalloc = 2;
    rs.search.fn = 2;
    rs.search.ch[0] = 0;
    rs.search.ch[1] = 1;
    rs.copies.member_copied[0] = true;
    rs.copies.member_copied[1] = false;
    EXPECT_EQ(model::accept(rs), 1);
    EXPECT_EQ(states(rs), "10");
}

// An unattended run gives a failed member up: it is never a candidate
// again, and counts no more among the files to allocate.
TEST(Accept, FailedCopyLeftOutIsNoCandidateAgain)
{
    // File 0 fails, file 1 is copied and file 2 is excluded, so the three files end in three
    // different states. Only the released file counts in the result of 1.
    model::RunState& rs = files_of_units({9, 8, 7}, 20);
    rs.dest_d[2] = 1; // excluded for this diskette
    rs.del = 1;
    rs.search.nalloc = 2;
    rs.search.fn = 2;
    rs.search.ch[0] = 0;
    rs.search.ch[1] = 1;
    rs.copies.member_copied[0] = false;
    rs.copies.member_copied[1] = true;
    EXPECT_EQ(model::accept(rs, model::FailedCopies::left_out), 1);
    EXPECT_EQ(rs.dest_d[0], model::kLeftOut);
    EXPECT_EQ(rs.dest_d[1], 1);
    EXPECT_EQ(rs.dest_d[2], model::kUnallocated);
    EXPECT_EQ(rs.d, 2);
    // The free units are set for the next diskette, so that the remaining file of 7 units can be
    // listed.
    rs.search.AL = 20;
    model::rebuild(rs);
    EXPECT_EQ(rs.search.nalloc, 1) << "only the released file is listed";
    EXPECT_EQ(rs.search.al[0], 7);
}

// With no members nothing is assigned, but the excluded file must still become a candidate again,
// so both files count as left.
TEST(Accept, EmptyProposalOnlyReleasesExcludedFiles)
{
    model::RunState& rs = files_of_units({9, 8}, 5);
    rs.dest_d[1] = 1;
    rs.del = 1;
    rs.search.nalloc = 1;
    rs.search.fn = 0;
    EXPECT_EQ(model::accept(rs), 2);
    EXPECT_EQ(states(rs), "00");
}

// When nothing is left to allocate, the result is 0 and d stays on the last diskette used.
TEST(Accept, LastFilesAssignedLeaveTheDiskette)
{
    model::RunState& rs = files_of_units({9}, 20);
    rs.search.nalloc = 1;
    rs.search.fn = 1;
    rs.search.ch[0] = 0;
    rs.copies.member_copied[0] = true;
    EXPECT_EQ(model::accept(rs), 0);
    EXPECT_EQ(states(rs), "1");
    EXPECT_EQ(rs.d, 1);
}

// Files of 9, 8, 7, 6 and 5 units, all proposed for diskette 2.
model::RunState& four_proposed_on_two()
{
    model::RunState& rs = files_of_units({9, 8, 7, 6, 5}, 40);
    rs.d = 2;
    // File 0 is already on diskette 1, so positions 0 to 3 in the proposal mean files 1 to 4.
    rs.dest_d[0] = 1;
    for (int k = 0; k < 4; ++k)
        rs.search.ch[k] = k;
    rs.search.nalloc = 4;
    rs.search.fn = 4;
    return rs;
}

// A marked file still counts as a position, so the numbers a user types keep their meaning until
// the input ends. Position 3 is file 4, and position 2 is still file 3 after position 0 was
// marked. If marking excluded a file at once, the later positions would slide to other files.
TEST(Exclusion, MarksHoldPositionsUntilTheInputEnds)
{
    model::RunState& rs = four_proposed_on_two();
    EXPECT_TRUE(model::mark_member(rs, 3));
    EXPECT_TRUE(model::mark_member(rs, 0));
    EXPECT_FALSE(model::mark_member(rs, 0)); // named twice
    EXPECT_TRUE(model::mark_member(rs, 2));
    EXPECT_EQ(states(rs), "1-10-1-1");
    // Now the three marks become the current diskette's number 2, del rises by 3, and the list
    // shrinks from 4 files to 1.
    model::exclude_marked(rs);
    EXPECT_EQ(states(rs), "12022");
    EXPECT_EQ(rs.del, 3);
    EXPECT_EQ(rs.search.nalloc, 1);
}

// Rows count from 1 through the excluded files, here 1, 3 and 4. Row 3 still means file 4 after
// row 1 was marked, because marked files keep their row. Ending the input turns both marks into 0,
// so del falls from 3 to 1 and nalloc rises from 1 to 3.
TEST(Recall, RowsOfTheExcludedListingHoldUntilTheInputEnds)
{
    model::RunState& rs = four_proposed_on_two();
    for (int i : {1, 3, 4})
        rs.dest_d[i] = 2;
    rs.del = 3;
    rs.search.nalloc = 1;
    EXPECT_TRUE(model::mark_excluded_row(rs, 1));
    EXPECT_TRUE(model::mark_excluded_row(rs, 3));
    EXPECT_FALSE(model::mark_excluded_row(rs, 1));
    EXPECT_FALSE(model::mark_excluded_row(rs, 4)); // no such row
    EXPECT_EQ(states(rs), "1-102-1");
    model::recall_marked(rs);
    EXPECT_EQ(states(rs), "10020");
    EXPECT_EQ(rs.del, 1);
    EXPECT_EQ(rs.search.nalloc, 3);
}

} // namespace
