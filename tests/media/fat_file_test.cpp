/*
 * Compares files inside an image with host files by following their cluster chains, and checks
 * look-ups in the root listing. In the fixture, put copies bytes in with mcopy, and compare finds
 * the file's entry, writes the expected bytes to a host file and lets fat_file_equals judge. One
 * test damages the FAT by hand to see that a broken chain is noticed. The listing look-ups take no
 * image, so list_image_root has to run before them.
 */
#include "media/fat_file.h"

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/fat_name.h"
#include "media/image_root.h"
#include "media/root_listing.h"
#include "os/file_io.h"
#include "tests/support/mtools_run.h"
#include "tests/support/random_fat_names.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::run_tool;

// GoogleTest builds a new fixture for each test, so no test sees the files or the damaged FAT of
// another.
class FatFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without an image.
    void SetUp() override { ASSERT_TRUE(testing_support::make_standard_image(image, "720K")); }
    // The entry of `name` in the image's root: its first cluster and size.
    media::RootEntry entry_of(const std::string& name)
    {
        media::RootEntry e{};
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(media::find_root_entry(image.c_str(), name.c_str(), &e).kind, media::ImageStatus::ok);
        EXPECT_TRUE(e.is_there) << name;
        return e;
    }
    // The image's file `name` against `bytes` as a host file.
    media::ImageStatus compare(const std::string& name, const std::string& bytes)
    {
        const media::RootEntry e = entry_of(name);
        EXPECT_TRUE(testing_support::write_file(dir.path("host"), bytes));
        const os::SourceFile image_file = os::open_source(image.c_str());
        const os::SourceFile host = os::open_source(dir.path("host").c_str());
        // The FAT is read anew on each call, since the tests rewrite the image between comparisons
        // and fat_file_equals is handed only the first cluster and the size.
        EXPECT_EQ(media::read_fat_of(image_file.fd.get()).kind, media::ImageStatus::ok);
        return media::fat_file_equals(image_file.fd.get(), e.first_cluster, e.size, host.fd.get());
    }
    // Puts `bytes` into the image's root as `name`. With -D o mcopy overwrites a file of that name
    // instead of asking. A failed ASSERT ends only put; the calling test goes on.
    void put(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(testing_support::write_file(dir.path("in"), bytes));
        ASSERT_TRUE(run_tool({"mcopy", "-i", image, "-D", "o", dir.path("in"), "::/" + name}).is_ok);
    }
    // Must stay declared before image, whose initialiser calls dir.path: members are initialised
    // in the order of declaration.
    testing_support::TempDir dir;
    std::string image = dir.path("f.img");
};

// Files of every length around the clusters (1024 bytes here), one of them
// in pieces between others: each reads back as its bytes and only those.
TEST_F(FatFileTest, AFileReadsBackAsItsChainHoldsIt)
{
    // An empty file has no cluster at all; 1023, 1024 and 1025 lie on both sides of a cluster's
    // end; 70000 bytes make a chain of 69 clusters.
    const std::size_t sizes[] = {0, 1, 1023, 1024, 1025, 5000, 70000};
    // The pattern's seed k + 1 is used again below to make the same bytes anew.
    for (std::size_t k = 0; k < std::size(sizes); ++k)
        put("F" + std::to_string(k), testing_support::pattern_bytes(sizes[k], static_cast<unsigned>(k) + 1));
    put("GAP1", std::string(3000, 'a'));
    put("KEEP", std::string(3000, 'b'));
    put("GAP2", std::string(3000, 'c'));
    // Each 3000-byte file took three clusters, so this leaves two holes of three with KEEP between
    // them.
    ASSERT_TRUE(run_tool({"mdel", "-i", image, "::/GAP1", "::/GAP2"}).is_ok);
    // 9000 bytes need nine clusters, more than the six of the holes, so the chain cannot lie in
    // the holes alone.
    const std::string pieces = testing_support::pattern_bytes(9000, 99); // fills both holes and more
    put("PIECES", pieces);
    for (std::size_t k = 0; k < std::size(sizes); ++k) {
        const std::string bytes = testing_support::pattern_bytes(sizes[k], static_cast<unsigned>(k) + 1);
        const std::string name = "F" + std::to_string(k);
        EXPECT_EQ(compare(name, bytes).kind, media::ImageStatus::ok) << name;
        // For the 1023-byte file the added byte falls inside the last cluster, so the entry's
        // size, not the cluster's end, must bound the file.
        EXPECT_EQ(compare(name, bytes + "x").kind, media::ImageStatus::differs) << name << ": the host file is longer";
        // An empty file has no byte to drop or change, and size() - 1 would wrap around.
        if (!bytes.empty()) {
            EXPECT_EQ(compare(name, bytes.substr(0, bytes.size() - 1)).kind, media::ImageStatus::differs) << name;
            std::string changed = bytes;
            // Flips one bit in the middle, so the length is the same and only the content can
            // tell.
            changed[changed.size() / 2] ^= 1;
            EXPECT_EQ(compare(name, changed).kind, media::ImageStatus::differs) << name;
        }
    }
    EXPECT_EQ(compare("PIECES", pieces).kind, media::ImageStatus::ok);
    EXPECT_EQ(compare("KEEP", std::string(3000, 'b')).kind, media::ImageStatus::ok);
}

// A chain cut short, running into a free cluster, or looping is no file's
// bytes, whatever the host file holds.
TEST_F(FatFileTest, ABrokenChainDiffers)
{
    const std::string bytes = testing_support::pattern_bytes(4000, 3); // four clusters
    put("CHAIN", bytes);
    const media::RootEntry e = entry_of("CHAIN");
    const std::string sound = testing_support::read_file(image);
    // FAT12 at offset 512: the entry of the chain's second cluster.
    const auto set_entry = [&](std::string& b, std::uint32_t cluster, std::uint32_t value) {
        // Two 12-bit entries share three bytes. Cluster 2 starts at 512 + 3, cluster 3 at 512 + 4
        // in the upper half of that byte. Each branch masks the shared byte so that the
        // neighbour's four bits stay as they were.
        const std::size_t at = 512 + cluster * 3 / 2;
        if (cluster % 2 == 0) {
            b[at] = static_cast<char>(value & 0xFF);
            b[at + 1] = static_cast<char>((static_cast<unsigned char>(b[at + 1]) & 0xF0) | (value >> 8));
        } else {
            b[at] = static_cast<char>((static_cast<unsigned char>(b[at]) & 0x0F) | (value & 0xF) << 4);
            b[at + 1] = static_cast<char>(value >> 4);
        }
    };
    // In turn: end the chain after two of its four clusters, point to a free cluster, point to
    // itself, point back to the first. The second cluster is taken to be first_cluster + 1, as the
    // file went into an empty image in one piece.
    for (const std::uint32_t value : {0xFFFu, 0u, e.first_cluster + 1, e.first_cluster}) {
        std::string broken = sound;
        set_entry(broken, e.first_cluster + 1, value);
        ASSERT_TRUE(testing_support::write_file(image, broken));
        EXPECT_EQ(compare("CHAIN", bytes).kind, media::ImageStatus::differs) << std::hex << value;
    }
    // With the old bytes back the file is equal again, so the differences came from the changed
    // FAT entry alone.
    ASSERT_TRUE(testing_support::write_file(image, sound));
    EXPECT_EQ(compare("CHAIN", bytes).kind, media::ImageStatus::ok);
}

// The listing's look-ups by hash find what a look at every name finds: a
// file by its name in any case FAT folds, or by its short name.
TEST(RootListing, FindsWhatEveryNameLookedAtFinds)
{
    testing_support::TempDir dir;
    const std::string image = dir.path("l.img");
    ASSERT_TRUE(testing_support::make_standard_image(image, "2.88M"));
    testing_support::fs::create_directory(dir.path("stage"));
    std::mt19937 rng(5);
    std::vector<std::string> batch = testing_support::random_fat_batch(rng, 200);
    for (const std::string& name : batch)
        ASSERT_TRUE(testing_support::write_file(dir.path("stage/" + name), "x"));
    testing_support::copy_into_fresh(image, "2.88M", dir.path("stage"), batch);
    // Has to follow the copying: the look-ups below name no image and answer from this listing.
    ASSERT_EQ(media::list_image_root(image.c_str()).kind, media::ImageStatus::ok);
    const std::vector<std::string> listed = testing_support::mdir_root_names(image);
    // The slow model for find_in_listing. All listed names are tried before any short name, so a
    // listed name late in the root wins over a short name early in it; -1 means neither matched.
    const auto linear = [&](const std::string& name) {
        for (std::size_t k = 0; k < listed.size(); ++k) {
            if (media::fat_names_equal(media::listed_name(static_cast<int>(k)), name.c_str()))
                return static_cast<int>(k);
        }
        for (std::size_t k = 0; k < listed.size(); ++k) {
            if (media::fat_names_equal(media::listed_short_name(static_cast<int>(k)), name.c_str()))
                return static_cast<int>(k);
        }
        return -1;
    };
    for (std::size_t k = 0; k < listed.size(); ++k) {
        EXPECT_EQ(std::string(media::listed_name(static_cast<int>(k))), listed[k]);
        std::string upper = listed[k];
        std::string lower = listed[k];
        // The cast keeps bytes above 0x7F from reaching toupper as negative values, which is
        // undefined. In the C locale only ASCII letters change, so UTF-8 sequences stay whole.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& variant : {listed[k], upper, lower, std::string(media::listed_short_name(static_cast<int>(k)))}) {
            // The expected index is the model's and not k, since a short name could also be the
            // listed name of another file.
            EXPECT_EQ(media::find_in_listing(variant.c_str()), linear(variant)) << variant;
            // Needed beside the line above, which would also hold if both look-ups found nothing.
            EXPECT_GE(media::find_in_listing(variant.c_str()), 0) << variant;
        }
        EXPECT_EQ(media::find_listed_exactly(listed[k].c_str()), static_cast<int>(k));
        // A name with an x added is mostly absent, but the model decides in case the batch holds
        // it.
        EXPECT_EQ(media::find_in_listing((listed[k] + "x").c_str()), linear(listed[k] + "x"));
    }
}

} // namespace
