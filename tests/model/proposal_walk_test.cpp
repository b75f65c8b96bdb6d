/*
 * Turns the positions of a proposal back into file indexes. The walk goes through dest_d, counts
 * the files that are unallocated or marked, and skips those with a diskette number.
 * proposal_members gives the whole proposal, member_file a single member. The parameterized cases
 * build a small run state each, and the last test adds marked files.
 */
#include "model/proposal_walk.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_state_fixture.h"

namespace {

// dest_d per file and the combination; the expected member files.
struct WalkCase {
    std::vector<int> dest_d;
    std::vector<int> ch;
    std::vector<int> members;
};

class ProposalWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ProposalWalkTest, MembersAreThePositionsAmongUnallocatedFiles)
{
    model::RunState& rs = testing_support::fresh_run_state();
    rs.d = 3;
    for (int d : GetParam().dest_d) {
        // The state is stored at index n before add_file, which moves n on to the next file.
        rs.dest_d[rs.n] = d;
        testing_support::add_file(rs, "f", 1);
    }
    rs.search.fn = static_cast<int>(GetParam().ch.size());
    for (int k = 0; k < rs.search.fn; ++k) {
        rs.search.ch[k] = GetParam().ch[static_cast<std::size_t>(k)];
    }
    int files[model::kMaxFiles];
    const int found = model::proposal_members(rs, files);
    EXPECT_EQ(std::vector<int>(files, files + found), GetParam().members);
}

// In the second case files 1, 3 and 5 are unallocated, so positions 0 and 2 give files 1 and 5. In
// the last case only file 1 is, so position 1 has no file and is left out of the members.
INSTANTIATE_TEST_SUITE_P(States, ProposalWalkTest,
                         ::testing::Values(WalkCase{{0, 0, 0}, {0, 1, 2}, {0, 1, 2}},
                                           WalkCase{{1, 0, 3, 0, 2, 0}, {0, 2}, {1, 5}},
                                           WalkCase{{0, 3, 0, 0}, {1}, {2}},
                                           WalkCase{{0, 0}, {}, {}},
                                           WalkCase{{1, 0}, {0, 1}, {1}}));

TEST(ProposalWalk, MarkedFilesKeepTheirPositions)
{
    model::RunState& rs = testing_support::fresh_run_state();
    for (int d : {0, -1, 0, 1, 0}) {
        rs.dest_d[rs.n] = d;
        testing_support::add_file(rs, "f", 1);
    }
    // The marked file 1 counts, so the list is files 0, 1, 2 and 4, and position 3 is file 4.
    rs.search.fn = 2;
    rs.search.ch[0] = 1;
    rs.search.ch[1] = 3;
    EXPECT_EQ(model::member_file(rs, 0), 1);
    EXPECT_EQ(model::member_file(rs, 1), 4);
    rs.search.ch[1] = 4;
    EXPECT_EQ(model::member_file(rs, 1), -1); // beyond the list
}

} // namespace
