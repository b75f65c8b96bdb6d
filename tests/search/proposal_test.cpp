// The proposal walk: the first proposal and each Next, with the message at
// the end of the walk and the first proposal after it; with a limit of
// root-directory entries too.
#include "search/proposal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/search/literal_walk.h"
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

// Walks with a limit of root-directory entries: the literal walk's and the
// search's, in every pre-check mode.
struct EntriesCase {
    const char* name;
    List list;
    std::int64_t free_units;
    std::vector<int> taken; // entries of each file
    int free_entries;
    std::vector<std::string> walk;
};

const EntriesCase kEntriesWalks[] = {
    // The first file, 3 entries, is refused for target 4; the next count
    // finds two files of one entry each.
    {"found_combination_refused", {4, 2, 2}, 4, {3, 1, 1}, 2, {"1,2=4", "1=2", "2=2", "!1,2=4", "1=2"}},
    // Counts 3 and 4 are not tried: totals 4 and 3 are passed over.
    {"counts_above_free_entries", {1, 1, 1, 1}, 4, {1, 1, 1, 1}, 2,
     {"0,1=2", "0,2=2", "0,3=2", "0=1", "1=1", "2=1", "3=1", "!0,1=2", "0,2=2"}},
    // Entry 2, the equal neighbour of entry 1, takes 3 entries: Next takes
    // no step to it, neither from 0,1 nor from 1, and goes on to lower
    // totals. Target 4 finds 2,3, which takes 4 entries: refused.
    {"equal_neighbour_refused", {5, 3, 3, 1}, 8, {1, 1, 3, 1}, 2,
     {"0,1=8", "0,3=6", "0=5", "1=3", "3=1", "!0,1=8", "0,3=6"}},
    // After 1=2 nothing further fits (entry 2 takes 5): the walk ends and
    // starts again.
    {"walk_ends_where_nothing_fits", {3, 2, 1}, 6, {1, 1, 5}, 2, {"0,1=5", "0=3", "1=2", "!0,1=5", "0=3"}},
    {"no_file_fits", {3, 2}, 5, {2, 3}, 1, {"=0 out of entries", "!=0 out of entries", "!=0 out of entries"}},
    {"no_entry_free", {3, 2}, 5, {1, 1}, 0, {"=0 out of entries", "!=0 out of entries"}},
    // Target 3 finds entry 0 (5 entries), and the equal file that would fit
    // is never searched for.
    {"fitting_equal_file_not_searched_for", {3, 3}, 3, {5, 1}, 1, {"=0 out of entries", "!=0 out of entries"}},
    // The total, 2, would need both files; an empty file fits alone.
    {"empty_file_alone", {2, 0}, 5, {1, 1}, 1, {"1=0", "!1=0", "!1=0"}},
    {"empty_list", {}, 7, {}, 0, {"=0", "!=0"}},
    // Entries for every file: today's walk.
    {"plenty_of_entries", {5, 4, 3, 3, 2, 1}, 9, {1, 2, 1, 4, 1, 1}, 10,
     {"0,1=9", "0,2,5=9", "2,3,4,5=9", "0,2=8", "0,3=8", "0,4,5=8", "0,4=7", "1,4,5=7", "0,5=6",
      "3,4,5=6", "0=5", "1,5=5", "1=4", "2,5=4", "2=3", "3=3", "4,5=3", "4=2", "5=1", "!0,1=9",
      "0,2,5=9"}},
};

struct EntriesModeCase {
    EntriesCase walk;
    Precheck mode;
};

void PrintTo(const EntriesModeCase& c, std::ostream* out)
{
    *out << c.walk.name;
}

class EntriesTable : public ::testing::TestWithParam<EntriesModeCase> {};

TEST_P(EntriesTable, ProposesInOrder)
{
    const EntriesCase& c = GetParam().walk;
    const search_test::DirEntries entries{true, c.taken, c.free_entries};
    const int next_commands = static_cast<int>(c.walk.size()) - 1;
    EXPECT_EQ(search_test::literal_walk(c.list, c.free_units, next_commands, next_commands,
                                        search_test::kNoMoveLimit, entries),
              c.walk);

    auto st = search_test::make_state();
    st->precheck = GetParam().mode;
    search_test::load(*st, c.list, c.free_units);
    search_test::limit_dir_entries(*st, entries);
    search::first_proposal(*st);
    std::vector<std::string> seen{search_test::proposal_text(*st)};
    while (seen.size() < c.walk.size()) {
        const bool message = search::next_proposal(*st);
        seen.push_back(search_test::proposal_text(*st, message));
    }
    EXPECT_EQ(seen, c.walk);
    if (st->out_of_dir_entries) {
        EXPECT_EQ(st->fn, 0);
        EXPECT_EQ(st->s, 0);
        EXPECT_EQ(st->smax, 0);
    }
}

std::vector<EntriesModeCase> entries_in_all_modes()
{
    std::vector<EntriesModeCase> cases;
    for (Precheck mode : {Precheck::off, Precheck::lazy, Precheck::always})
        for (const EntriesCase& w : kEntriesWalks)
            cases.push_back({w, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Entries, EntriesTable, ::testing::ValuesIn(entries_in_all_modes()),
                         [](const ::testing::TestParamInfo<EntriesModeCase>& info) {
                             return std::string(info.param.walk.name) + "_" + mode_name(info.param.mode);
                         });

// Out of entries belongs to the proposal: the next list, with room, clears
// it.
TEST(FirstProposal, OutOfEntriesIsClearedByTheNextList)
{
    auto st = search_test::make_state();
    search_test::load(*st, {3, 2}, 5);
    search_test::limit_dir_entries(*st, {true, {2, 3}, 1});
    search::first_proposal(*st);
    EXPECT_TRUE(st->out_of_dir_entries);
    EXPECT_FALSE(st->over_budget);

    search_test::load(*st, {3, 2}, 5);
    search_test::limit_dir_entries(*st, {true, {2, 3}, 5});
    search::first_proposal(*st);
    EXPECT_FALSE(st->out_of_dir_entries);
    EXPECT_EQ(search_test::proposal_text(*st), "0,1=5");
}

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
