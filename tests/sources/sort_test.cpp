/*
 * Checks that sorting the run's table by size puts the largest file first, keeps equal sizes in
 * their earlier order and carries each file's other data along with it. Two tests fill the rows by
 * hand and call sort_by_size directly. The last one goes through the scripted dialogue of
 * FillArray, then searches for each file again to compare its identity with the one in the sorted
 * row.
 */
#include <string>

#include <gtest/gtest.h>

#include "os/file_search.h"
#include "sources/fill_array.h"
#include "sources/selection.h"
#include "tests/support/fake_console.h"
#include "tests/support/run_state_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SortBySize, LargestFirstAndEqualSizesKeepTheirOrder)
{
    model::RunState& rs = testing_support::fresh_run_state();
    testing_support::add_file(rs, "A", 100, 0);
    testing_support::add_file(rs, "B", 300, 0);
    testing_support::add_file(rs, "K", 100, 1);
    testing_support::add_file(rs, "D", 300, 1);
    // This size and the next lie on either side of the 16-bit limit: cut to 16 bits, 65536 would
    // become 0 and F would sink to the end.
    testing_support::add_file(rs, "E", 65535, 1);
    testing_support::add_file(rs, "F", 65536, 1);
    testing_support::add_file(rs, "G", 0, 1);
    sources::sort_by_size(rs, rs.n);

    std::string order;
    std::string specs;
    for (int i = 0; i < rs.n; ++i) {
        order += rs.f_name[i];
        specs += std::to_string(rs.sourcePa[i]);
        if (i > 0) {
            EXPECT_GE(rs.size[i - 1], rs.size[i]);
        }
    }
    EXPECT_EQ(order, "FEBDAKG");
    // B comes before D and A before K, as they were added, so the equal pairs read 0 then 1 here.
    EXPECT_EQ(specs, "1101011");
}

// Every array indexed by file row moves with its row: each file's identity,
// allocation state and units stay its own.
TEST(SortBySize, EveryPerFileArrayMovesWithItsRow)
{
    model::RunState& rs = testing_support::fresh_run_state();
    const char* names[] = {"A", "B", "C", "D", "E", "F"};
    const std::uint64_t sizes[] = {10, 30, 20, 30, 0, 40};
    for (int i = 0; i < 6; ++i) {
        testing_support::add_file(rs, names[i], sizes[i], i % 2);
        // Each value is derived from the row number, so one left behind by the sort shows up as
        // belonging to another file.
        rs.copies.selected[i] = os::FileId{7, static_cast<std::uint64_t>(100 + i)};
        rs.dest_d[i] = 10 + i;
        rs.au[i] = 20 + i;
    }
    rs.copies.selected_count = rs.n;
    sources::sort_by_size(rs, rs.n);

    std::string order;
    for (int i = 0; i < rs.n; ++i)
        order += rs.f_name[i];
    ASSERT_EQ(order, "FBDCAE");
    for (int i = 0; i < rs.n; ++i) {
        // The letter gives back the original row: D yields 3, so its row must hold size 30,
        // specification 1, identity 103, dest_d 13 and au 23.
        const int found = rs.f_name[i][0] - 'A'; // the row the file was found in
        EXPECT_EQ(rs.size[i], sizes[found]) << order[i];
        EXPECT_EQ(rs.sourcePa[i], found % 2) << order[i];
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(rs.copies.selected[i], (os::FileId{7, static_cast<std::uint64_t>(100 + found)})) << order[i];
        EXPECT_EQ(rs.dest_d[i], 10 + found) << order[i];
        EXPECT_EQ(rs.au[i], 20 + found) << order[i];
    }
    EXPECT_EQ(rs.copies.selected_count, rs.n);
}

// The identity recorded for each row is that of the file the row names, once
// the dialogue has sorted the table.
TEST(FillArray, EachRowKeepsTheIdentityOfItsFile)
{
    testing_support::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(dir.write_file("A", 10));
    ASSERT_TRUE(dir.write_file("B", 30));
    ASSERT_TRUE(dir.write_file("C", 20));
    model::RunState& rs = testing_support::fresh_run_state();
    testing_support::FakeConsole console(dir / "*" + "\rn");
    ASSERT_EQ(sources::FillArray(rs), 3);

    std::string order;
    for (int i = 0; i < 3; ++i)
        order += rs.f_name[i];
    ASSERT_EQ(order, "BCA");
    for (int i = 0; i < 3; ++i) {
        // Looked up afresh by name, so the expected identity does not depend on the table's own
        // order.
        os::ffblk found{};
        ASSERT_EQ(os::findfirst(dir.path(rs.f_name[i]).c_str(), &found), 0) << rs.f_name[i];
        EXPECT_EQ(rs.copies.selected[i], found.ff_id) << rs.f_name[i];
    }
}

} // namespace
