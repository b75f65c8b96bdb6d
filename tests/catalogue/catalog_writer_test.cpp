#include "catalogue/catalog_writer.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "media/volume_serials.h"
#include "tests/catalogue/catalog_fixture.h"

namespace {

using namespace catalogue_test;

// The serials a catalogue records are noted at the start of a run, so that
// no image the run makes takes one of them.
TEST_F(CatalogCheckTest, TheRunNotesTheSerialsItsCatalogueRecords)
{
    media::forget_serials_in_use();
    fs::create_directories(dir.path("a"));
    MediumColumns medium;
    medium.has_serial = true;
    medium.serial = 0x5EED5EED;
    add_line(1, dir.path("a"), "f", 1, sha256_hex("f"), CatalogAction::written, 0, medium);
    append(true);
    ASSERT_FALSE(media::is_serial_in_use(0x5EED5EED));
    setenv("ZEB_CATALOG", catalog.c_str(), 1);
    catalogue::catalog_start();
    unsetenv("ZEB_CATALOG");
    EXPECT_TRUE(media::is_serial_in_use(0x5EED5EED));
    media::forget_serials_in_use();
    catalogue::catalog_start();
}

} // namespace
