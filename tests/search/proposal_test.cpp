// The proposal walk: the first proposal and each Next, with the message at
// the end of the walk and the first proposal after it.
#include "search/proposal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/search/search_fixture.h"

namespace {

using search::Precheck;
using search_test::List;

struct WalkCase {
    const char* name;
    List list;
    std::int64_t free_units;
    // The first proposal, then one entry per Next; "!" marks the message.
    std::vector<std::string> walk;
};

const WalkCase kWalks[] = {
    {"long_walk",
     {5, 4, 3, 3, 2, 1},
     9,
     {"0,1=9", "0,2,5=9", "2,3,4,5=9", "0,2=8", "0,3=8", "0,4,5=8", "0,4=7", "1,4,5=7", "0,5=6",
      "3,4,5=6", "0=5", "1,5=5", "1=4", "2,5=4", "2=3", "3=3", "4,5=3", "4=2", "5=1", "!0,1=9",
      "0,2,5=9"}},
    {"equal_pair", {7, 5, 5, 3}, 10, {"0,3=10", "2,3=8", "0=7", "1=5", "2=5", "3=3", "!0,3=10"}},
    {"all_equal_no_odd_total",
     {2, 2, 2, 2},
     5,
     {"0,1=4", "0,2=4", "0,3=4", "0=2", "1=2", "2=2", "3=2", "!0,1=4"}},
    {"everything_fits",
     {4, 3, 2},
     10,
     {"0,1,2=9", "0,1=7", "0,2=6", "1,2=5", "0=4", "1=3", "2=2", "!0,1,2=9"}},
    {"single_file", {4}, 6, {"0=4", "!0=4", "!0=4"}},
    {"largest_never_fits", {9, 3, 2}, 5, {"1,2=5", "1=3", "2=2", "!1,2=5"}},
    {"higher_total_missed", {35, 32, 20, 15, 12, 1}, 53, {"1,2=52", "0,3,5=51", "0,3=50"}},
    {"more_files_than_needed", {15, 15, 14, 10, 8, 6, 2}, 26, {"3,4,5,6=26"}},
    {"empty_files_at_end",
     {3, 2, 0, 0},
     4,
     {"0=3", "0,3=3", "0,2,3=3", "1=2", "1,2=2", "1,3=2", "1,2,3=2", "2=0", "3=0", "!0=3"}},
    // The greedy start stops when the total reaches AL exactly, before the
    // empty file; the next count brings it in.
    {"exact_total_before_empty_file", {3, 2, 0}, 5, {"0,1=5", "0,1,2=5"}},
    {"empty_list", {}, 7, {"=0", "!=0", "!=0"}},
};

struct ModeCase {
    WalkCase walk;
    Precheck mode;
};

void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << c.walk.name;
}

std::vector<std::string> run_walk(search::SearchState& st, const WalkCase& c)
{
    search_test::load(st, c.list, c.free_units);
    search::first_proposal(st);
    std::vector<std::string> seen{search_test::proposal_text(st)};
    while (seen.size() < c.walk.size()) {
        const bool message = search::next_proposal(st);
        seen.push_back(search_test::proposal_text(st, message));
        EXPECT_EQ(st.smax, st.s);
    }
    return seen;
}

class WalkTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(WalkTable, ProposesInOrder)
{
    const ModeCase& c = GetParam();
    auto st = search_test::make_state();
    st->precheck = c.mode;
    EXPECT_EQ(run_walk(*st, c.walk), c.walk.walk);
    EXPECT_FALSE(st->over_budget);
}

std::vector<ModeCase> all_modes()
{
    std::vector<ModeCase> cases;
    for (Precheck mode : {Precheck::off, Precheck::lazy, Precheck::always})
        for (const WalkCase& w : kWalks)
            cases.push_back({w, mode});
    return cases;
}

std::string mode_name(Precheck mode)
{
    switch (mode) {
    case Precheck::off:
        return "literal";
    case Precheck::lazy:
        return "lazy";
    case Precheck::always:
        return "always";
    }
    return "?";
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, WalkTable, ::testing::ValuesIn(all_modes()),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             return std::string(info.param.walk.name) + "_" + mode_name(info.param.mode);
                         });

TEST(FirstProposal, AllFilesWhenTheyFitLowersTarget)
{
    auto st = search_test::make_state();
    search_test::load(*st, {4, 3, 2}, 10);
    search::first_proposal(*st);
    EXPECT_EQ(st->smax, 9);
    EXPECT_EQ(st->AL, 10);
}

// The listing of too big files leaves fn = s = 0 with smax = AL; Next then
// only asks for the message and keeps everything.
TEST(NextProposal, EmptyProposalAfterTooBigListing)
{
    auto st = search_test::make_state();
    search_test::load(*st, {9, 8}, 5);
    st->fn = 0;
    st->s = 0;
    EXPECT_TRUE(search::next_proposal(*st));
    EXPECT_EQ(st->fn, 0);
    EXPECT_EQ(st->s, 0);
    EXPECT_EQ(st->smax, 5);
}

// A rebuild (exclusion, recall, new diskette) after Next has lowered the
// target starts from AL again, on the new list and the new AL, whatever
// table the walk on the old list built.
TEST(FirstProposal, RebuildStartsAgainFromFreeUnits)
{
    for (Precheck mode : {Precheck::off, Precheck::lazy, Precheck::always}) {
        auto st = search_test::make_state();
        st->precheck = mode;
        search_test::load(*st, {5, 4, 3, 3, 2, 1}, 9);
        search::first_proposal(*st);
        for (int k = 0; k < 6; ++k)
            search::next_proposal(*st);
        ASSERT_EQ(search_test::proposal_text(*st), "0,4=7") << mode_name(mode);

        // Same list again (a recall that found nothing to change).
        st->smax = st->AL;
        search::first_proposal(*st);
        EXPECT_EQ(search_test::proposal_text(*st), "0,1=9") << mode_name(mode);

        // Entry 1 (4 units) excluded.
        search_test::load(*st, {5, 3, 3, 2, 1}, 9);
        search::first_proposal(*st);
        EXPECT_EQ(search_test::proposal_text(*st), "0,1,4=9") << mode_name(mode);

        // The next diskette, with less room.
        search_test::load(*st, {5, 3, 3, 2, 1}, 7);
        search::first_proposal(*st);
        EXPECT_EQ(search_test::proposal_text(*st), "0,3=7") << mode_name(mode);
        EXPECT_FALSE(search::next_proposal(*st));
        EXPECT_EQ(search_test::proposal_text(*st), "1,2,4=7") << mode_name(mode);
    }
}

// Free units beyond the table's room: the pre-check is refused and the
// walk is the literal one.
TEST(NextProposal, BeyondTheTableTheWalkIsLiteral)
{
    // run_walk() takes as many steps as the walk has entries.
    const WalkCase c{"beyond", {5, 4, 3, 3, 2, 1}, search::kReachMaxCap + 1, std::vector<std::string>(20)};
    auto literal = search_test::make_state();
    literal->precheck = Precheck::off;
    auto always = search_test::make_state();
    always->precheck = Precheck::always;
    const auto want = run_walk(*literal, c);
    EXPECT_EQ(want.front(), "0,1,2,3,4,5=18");
    EXPECT_EQ(run_walk(*always, c), want);
    EXPECT_TRUE(always->reach_refused);
    EXPECT_FALSE(always->reach.any_built);
}

} // namespace
