#include <string>

#include <gtest/gtest.h>

#include "sources/fill_array.h"
#include "tests/support/run_state_fixture.h"

namespace {

TEST(SortBySize, LargestFirstAndEqualSizesKeepTheirOrder)
{
    model::RunState& rs = testing_support::fresh_run_state();
    testing_support::add_file(rs, "A", 100, 0);
    testing_support::add_file(rs, "B", 300, 0);
    testing_support::add_file(rs, "K", 100, 1);
    testing_support::add_file(rs, "D", 300, 1);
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
    EXPECT_EQ(specs, "1101011");
}

} // namespace
