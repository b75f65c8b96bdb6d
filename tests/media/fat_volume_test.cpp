/*
 * Checks how a FAT volume's label, serial and root entries are read, first from bytes held in
 * memory, then from whole image files. The in-memory tests take a real boot sector from a fresh
 * 160K image and pair it with a root directory built by hand, so that one field can be varied at a
 * time. The file tests make images, read them back through read_fat_volume, and compare the result
 * with the values asked for and, for the label, with what mlabel prints.
 */
#include "media/fat_volume.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h> // mkfifo

#include "media/image_file.h"
#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::run_tool;

constexpr std::size_t kEntry = 32;

// The boot sector of a fresh 160K image, and its layout.
struct Boot {
    std::vector<unsigned char> bytes;
    media::FatLayout layout;
};

// Makes a real image, keeps a copy of its first kBootSectorBytes and parses that copy, so the
// result outlives the temporary directory. The checks are EXPECT and not ASSERT because a fatal
// gtest assertion can only stand in a function returning void.
Boot fresh_boot_sector()
{
    testing_support::TempDir dir;
    const std::string image = dir.path("boot.img");
    std::string message;
    EXPECT_TRUE(testing_support::make_standard_image(image, "160K", &message)) << message;
    const std::string bytes = testing_support::read_file(image).substr(0, media::kBootSectorBytes);
    Boot boot{std::vector<unsigned char>(bytes.begin(), bytes.end()), {}};
    const media::BootSector sector = media::read_boot_sector(boot.bytes.data(), boot.bytes.size());
    EXPECT_EQ(sector.fault, media::BootSectorFault::none);
    boot.layout = sector.layout;
    return boot;
}

// A root directory entry: an 11-byte name field and its attributes.
void put_entry(std::vector<unsigned char>& root, std::size_t index, const char (&field)[12], unsigned char attributes)
{
    // The parameter's type, an array of 12, makes the compiler insist on 11 characters and a
    // terminating NUL; the NUL is left out of the copy, since byte 11 of the entry is the
    // attributes.
    std::memcpy(root.data() + index * kEntry, field, 11);
    root[index * kEntry + 11] = attributes;
}

TEST(VolumeName, TheRootsLabelEntryWinsAndItsCodePageBecomesUtf8)
{
    const Boot boot = fresh_boot_sector();
    // All zero to begin with: an entry whose first byte is 0 is free and ends the directory, so
    // index 6, which is left unset, stops the reading.
    std::vector<unsigned char> root(16 * kEntry, 0);
    // 0x0F contains the label bit 0x08, so a reader that tested only that bit would take this
    // entry for the label.
    put_entry(root, 0, "LONGNAMEPRT", 0x0F); // a long name's part
    // 0x90 is a capital E with an acute accent in the DOS code page, which is C3 89 in UTF-8; the
    // padding spaces are dropped, so 11 bytes here become 7 in the label.
    put_entry(root, 1, "\x90T\x90 2      ", 0x08);
    put_entry(root, 2, "\xE5OLD    TXT", 0x20); // deleted
    put_entry(root, 3, "A       TXT", 0x20);
    put_entry(root, 4, "SUB        ", 0x10);
    put_entry(root, 5, "SECONDLABEL", 0x08);
    put_entry(root, 7, "AFTER   END", 0x20); // behind the free entry 6: never read
    const media::VolumeName name = media::read_volume_name(boot.layout, boot.bytes.data(), root.data(), root.size());
    EXPECT_STREQ(name.label, "\xc3\x89T\xc3\x89 2");
    // A.TXT and SUB count, so a subdirectory is a root file too; the long name's part, both labels
    // and the deleted entry do not.
    EXPECT_EQ(name.root_files, 2);
    EXPECT_EQ(name.has_serial, boot.layout.has_serial);
    EXPECT_EQ(name.serial, boot.layout.serial);
}

TEST(VolumeName, TheBootSectorsLabelWhenTheRootHasNone)
{
    Boot boot = fresh_boot_sector();
    // Four free entries and no label among them, which leaves the boot sector's field as the only
    // source.
    std::vector<unsigned char> root(4 * kEntry, 0);
    struct Case {
        const char* field; // 11 bytes at offset 43
        const char* label;
    };
    const Case cases[] = {
        {"BOOT LABEL ", "BOOT LABEL"},
        {"NO NAME    ", ""},
        {"TAB\tLABEL  ", ""}, // a control byte: no label to trust
        {"           ", ""},
    };
    for (const Case& c : cases) {
        std::memcpy(boot.bytes.data() + 43, c.field, 11);
        const media::VolumeName name =
            media::read_volume_name(boot.layout, boot.bytes.data(), root.data(), root.size());
        EXPECT_STREQ(name.label, c.label) << c.field;
        EXPECT_EQ(name.root_files, 0);
    }
    // Without an extended boot record there is no label field, nor a serial.
    std::memcpy(boot.bytes.data() + 43, "BOOT LABEL ", 11);
    // Byte 38 is the signature that announces the extended boot record. The sector is parsed again
    // after the change because has_serial comes from the layout, and the earlier layout still
    // describes the old byte.
    boot.bytes[38] = 0;
    const media::BootSector sector = media::read_boot_sector(boot.bytes.data(), boot.bytes.size());
    ASSERT_EQ(sector.fault, media::BootSectorFault::none);
    const media::VolumeName name = media::read_volume_name(sector.layout, boot.bytes.data(), root.data(), root.size());
    EXPECT_STREQ(name.label, "");
    EXPECT_FALSE(name.has_serial);
}

TEST(SerialText, AsDosShowsItAndNothingElseBack)
{
    char text[media::kSerialTextBytes];
    media::serial_text(0x0BADF00D, text);
    EXPECT_STREQ(text, "0BAD-F00D");
    std::uint32_t serial = 0;
    ASSERT_TRUE(media::parse_serial_text(text, &serial));
    EXPECT_EQ(serial, 0x0BADF00Du);
    media::serial_text(0, text);
    EXPECT_STREQ(text, "0000-0000");
    // The accepted form is four upper-case hex digits, a dash and four more: lower case, a missing
    // or different separator, a digit too few or too many, and a letter beyond F each fail.
    for (const char* bad : {"0bad-f00d", "0BADF00D", "0BAD-F00", "0BAD-F00D0", "0BAD F00D", "", "-", "0BAD-G00D"})
        EXPECT_FALSE(media::parse_serial_text(bad, &serial)) << bad;
}

class FatVolumeTest : public ::testing::Test {
protected:
    // Must stay declared before image, whose initializer calls dir.path(): members are initialized
    // in the order of their declaration.
    testing_support::TempDir dir;
    const std::string image = dir.path("disk.img");
};

// As mtools made and labelled them, and as mtools reads them back.
TEST_F(FatVolumeTest, ReadsWhatMtoolsWrote)
{
    media::DisketteGeometry geometry{};
    ASSERT_TRUE(media::standard_geometry("720K", &geometry));
    char message[256];
    const media::NewImage wanted{"\xc3\x89T\xc3\x89 2", true, 0x1234ABCD};
    ASSERT_TRUE(media::make_new_image(image.c_str(), geometry, wanted, message, sizeof message)) << message;
    media::FatVolume volume = media::read_fat_volume(image.c_str());
    ASSERT_EQ(volume.status, media::FatVolume::ok);
    EXPECT_TRUE(volume.name.has_serial);
    EXPECT_EQ(volume.name.serial, 0x1234ABCDu);
    EXPECT_STREQ(volume.name.label, "\xc3\x89T\xc3\x89 2");
    EXPECT_EQ(volume.name.root_files, 0);
    EXPECT_NE(run_tool({"mlabel", "-s", "-i", image, "::"}).output.find("Volume label is \xc3\x89T\xc3\x89 2"),
              std::string::npos);

    ASSERT_TRUE(testing_support::write_file(dir.path("f"), "f"));
    // This name does not fit 8.3, so it also takes long-name entries in the root; the count of 2
    // further down shows that only the file itself and SUB are counted.
    ASSERT_TRUE(run_tool({"mcopy", "-i", image, dir.path("f"), "::/A long name.txt"}).is_ok);
    ASSERT_TRUE(run_tool({"mmd", "-i", image, "::/SUB"}).is_ok);
    ASSERT_TRUE(media::relabel_image(image.c_str(), "NEW", 0xFEEDBEEF, message, sizeof message)) << message;
    volume = media::read_fat_volume(image.c_str());
    ASSERT_EQ(volume.status, media::FatVolume::ok);
    EXPECT_EQ(volume.name.root_files, 2);
    EXPECT_EQ(volume.name.serial, 0xFEEDBEEFu);
    EXPECT_STREQ(volume.name.label, "NEW");
    ASSERT_TRUE(media::relabel_image(image.c_str(), "", 0x1, message, sizeof message)) << message;
    volume = media::read_fat_volume(image.c_str());
    EXPECT_STREQ(volume.name.label, "");
    EXPECT_EQ(volume.name.serial, 0x1u);
}

TEST_F(FatVolumeTest, AnythingButAFatImageIsSaidSoAndNeverWaitedFor)
{
    ASSERT_TRUE(testing_support::write_file(dir.path("text"), std::string(4096, 't')));
    fs::create_directory(dir.path("sub"));
    // Nobody opens this fifo for writing, so an ordinary blocking open for reading would hang the
    // test; the reader has to come back with EINVAL instead.
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(media::read_fat_volume(dir.path("text").c_str()).status, media::FatVolume::not_fat);
    const media::FatVolume missing = media::read_fat_volume(dir.path("missing").c_str());
    EXPECT_EQ(missing.status, media::FatVolume::failed);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(media::read_fat_volume(dir.path("sub").c_str()).error, EISDIR);
    EXPECT_EQ(media::read_fat_volume(dir.path("fifo").c_str()).error, EINVAL);
}

TEST_F(FatVolumeTest, EachStandardFormatIsKnownAgainByItsBootSector)
{
    for (const media::DisketteGeometry& g : media::kStandardGeometries) {
        const std::string path = dir.path(std::string(g.name) + ".img");
        std::string message;
        ASSERT_TRUE(testing_support::make_standard_image(path, g.name, &message)) << message;
        const media::FatVolume volume = media::read_fat_volume(path.c_str());
        ASSERT_EQ(volume.status, media::FatVolume::ok) << g.name;
        media::DisketteGeometry found{};
        // The lookup goes from the layout back to a format, so no two standard formats may look
        // alike in their boot sectors: the name found would then be wrong for one of them.
        ASSERT_TRUE(media::standard_geometry_of(volume.layout, &found)) << g.name;
        EXPECT_STREQ(found.name, g.name);
    }
}

} // namespace
