/*
 * Checks how a line of text becomes a list of numbers: non-digits are blanked in place, then each
 * remaining run of digits reaches a callback as one number.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "listing/fid_list.h"

namespace {

// Takes the line by value because the blanking writes into it.
std::vector<std::int64_t> fids_of(std::string line)
{
    listing::blank_non_digits(line.data(), line.size());
    std::vector<std::int64_t> fids;
    listing::scan_fids(line.data(), line.size(), [&](std::int64_t fid) { fids.push_back(fid); });
    return fids;
}

struct ScanCase {
    const char* line;
    std::vector<std::int64_t> fids;
};

TEST(FidScan, RunsOfDigitsAreTheNumbers)
{
    // Signs only separate, so "-2" gives 2, and a run too large for 64 bits yields INT64_MAX. The
    // last literal is split because a hex escape would swallow the digit after it.
    const ScanCase cases[] = {
        {"3,5", {3, 5}},
        {"3a5", {3, 5}},
        {"3-5", {3, 5}},
        {"3.5", {3, 5}},
        {"3 5", {3, 5}},
        {"-2", {2}},
        {"+2", {2}},
        {"007", {7}},
        {"0", {0}},
        {"00", {0}},
        {"2 12 4", {2, 12, 4}},
        {"2 2", {2, 2}},
        {"   4    1  ", {4, 1}},
        {"", {}},
        {"99999", {99999}},
        {"65538", {65538}},
        {"123456789012345678901234567890", {INT64_MAX}},
        {"\xe9" "1\x01" "2", {1, 2}},
    };
    for (const ScanCase& c : cases)
        EXPECT_EQ(fids_of(c.line), c.fids) << "line \"" << c.line << "\"";
}

TEST(FidScan, NonDigitsBecomeBlanks)
{
    std::string line = "3a5,-7\xff";
    listing::blank_non_digits(line.data(), line.size());
    EXPECT_EQ(line, "3 5  7 ");
}

} // namespace
