/*
 * Draws new volume serials and checks them against the ones noted as in use. The record of used
 * serials is shared by the calls, so the test clears it before it starts and again at the end.
 */
#include "media/volume_serials.h"

#include <set>

#include <gtest/gtest.h>

namespace {

TEST(VolumeSerials, NewOnesAreNeitherZeroNorAnyNotedOrGivenBefore)
{
    media::forget_serials_in_use();
    std::set<std::uint32_t> noted;
    for (std::uint32_t s = 1; s <= 2000; ++s) {
        // The factor is odd, so the products modulo 2^32 are 2000 different serials, none of them
        // zero.
        media::note_serial_in_use(s * 2654435761u);
        noted.insert(s * 2654435761u);
    }
    std::set<std::uint32_t> given;
    for (int i = 0; i < 2000; ++i) {
        std::uint32_t serial = 0;
        ASSERT_EQ(media::new_volume_serial(&serial), 0);
        EXPECT_NE(serial, 0u);
        EXPECT_EQ(noted.count(serial), 0u) << serial;
        EXPECT_TRUE(given.insert(serial).second) << "given twice: " << serial;
        EXPECT_TRUE(media::is_serial_in_use(serial));
    }
    media::forget_serials_in_use();
    EXPECT_FALSE(media::is_serial_in_use(2654435761u));
    EXPECT_FALSE(media::is_serial_in_use(0));
}

} // namespace
