/*
 * Checks how the settings for file names and volume labels are read, refused and used. The
 * fixture's tests go through with(), which sets the variables of drive A:, has
 * read_name_settings() take them in and returns the outcome; a refused value leaves its reason in
 * problem and does not take effect. The last test needs no settings: it writes labels to an image
 * and reads them back with mlabel and minfo.
 */
#include "media/name_settings.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "media/drives.h"
#include "media/image_root.h"
#include "tests/support/drive_settings.h"
#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace {

class NameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { saved_.emplace(); }
    void TearDown() override
    {
        // The saved settings end first, so that drives_init() runs after them and not with the
        // test's values still set; this is why saved_ is an optional.
        saved_.reset();
        media::drives_init();
    }
    // Drive A:'s settings after ZEB_NAMES_A and ZEB_LABEL_A are `names` and
    // `label` (null: unset).
    const media::NameSetting& with(const char* names, const char* label)
    {
        // Cleared first, so that a null argument really means unset and no value from an earlier
        // call of with() stays.
        testing_support::clear_drive_settings();
        if (names != nullptr)
            setenv("ZEB_NAMES_A", names, 1);
        if (label != nullptr)
            setenv("ZEB_LABEL_A", label, 1);
        media::read_name_settings();
        return media::name_setting(1);
    }
    std::optional<testing_support::SavedDriveSettings> saved_;
};

TEST_F(NameSettingsTest, NamesAreLongUnlessDos)
{
    // Case does not matter but the rest must match: DOS is taken, "dos " with its blank is not. A
    // refused value sets problem and leaves the mode at long_names.
    const struct {
        const char* value;
        media::NamesMode mode;
        bool is_refused;
    } cases[] = {
        {nullptr, media::NamesMode::long_names, false}, {"", media::NamesMode::long_names, false},
        {"long", media::NamesMode::long_names, false},  {"LONG", media::NamesMode::long_names, false},
        {"dos", media::NamesMode::dos, false},          {"DOS", media::NamesMode::dos, false},
        {"8.3", media::NamesMode::long_names, true},    {"dos ", media::NamesMode::long_names, true},
        {"short", media::NamesMode::long_names, true},
    };
    for (const auto& c : cases) {
        const media::NameSetting& s = with(c.value, nullptr);
        EXPECT_EQ(s.names, c.mode) << (c.value != nullptr ? c.value : "unset");
        EXPECT_EQ(s.problem[0] != '\0', c.is_refused) << (c.value != nullptr ? c.value : "unset");
    }
    EXPECT_EQ(std::string(with("8.3", nullptr).problem),
              "zeb: drive A: ZEB_NAMES_A=8.3 is not a way of naming files (long or dos)");
}

TEST_F(NameSettingsTest, LabelTemplatesHoldFatsLabelCharactersAndNumberRuns)
{
    // 12345678901 is at the limit of 11 characters. The template is kept as given, its # runs
    // still in place; diskette_label() fills them in.
    const char* const sound[] = {"DISK#", "DISK##", "A", "MY DISK", "12345678901", "#", "X!$%&'()-@_", "`{}~",
                                 "SET 1 ###"};
    for (const char* label : sound) {
        const media::NameSetting& s = with(nullptr, label);
        EXPECT_TRUE(s.has_label) << label;
        EXPECT_STREQ(s.problem, "") << label;
        EXPECT_STREQ(s.label_template, label);
    }
    // One fault is enough for a refusal: a 12th character, a small letter, a blank at either end
    // or a character outside the set.
    const char* const refused[] = {"disk#", "DISK.1", "DISK+1", "DISK^1", "123456789012", " DISK", "DISK ",
                                   "DÜSK", "A/B", "A\tB", "A*B", "A?B"};
    for (const char* label : refused) {
        const media::NameSetting& s = with(nullptr, label);
        EXPECT_FALSE(s.has_label) << label;
        EXPECT_EQ(std::string(s.problem),
                  std::string("zeb: drive A: ZEB_LABEL_A=") + label +
                      " is not a volume label (up to 11 of A-Z, 0-9, inner blanks and !$%&'()-@_`{}~, with # runs"
                      " for the diskette's number)")
            << label;
    }
    EXPECT_FALSE(with(nullptr, "").has_label) << "empty counts as unset";
    EXPECT_STREQ(with(nullptr, "").problem, "");
}

TEST_F(NameSettingsTest, LabelsNumberTheirDiskettesAsNumberedDrivesDo)
{
    with(nullptr, "DISK##");
    // The run ## is a least width, not a limit: 1 gives 01, but 100 takes three digits. The whole
    // label must stay within 11 characters, so DISK with 7 digits fits and with 8 does not.
    const struct {
        std::uint64_t number;
        const char* label; // null: too long
    } cases[] = {{1, "DISK01"}, {7, "DISK07"}, {42, "DISK42"}, {100, "DISK100"}, {1234567, "DISK1234567"},
                 {12345678, nullptr}};
    for (const auto& c : cases) {
        char label[media::kLabelBytes];
        char problem[256];
        EXPECT_EQ(media::diskette_label(1, c.number, label, problem, sizeof problem), c.label != nullptr) << c.number;
        if (c.label != nullptr) {
            EXPECT_STREQ(label, c.label);
        } else {
            EXPECT_EQ(std::string(problem),
                      "zeb: drive A: ZEB_LABEL_A=DISK## gives number 12345678 a label longer than 11 characters");
        }
    }
}

// The option that sets a value later is named in its refusal.
TEST_F(NameSettingsTest, ARefusalNamesWhereTheValueCameFrom)
{
    // Nothing is set in the environment, so what drive 2 (B:) shows below comes from the two
    // setters; their last argument stands in the message where the variable's name would.
    with(nullptr, nullptr);
    media::set_label_template(2, "bad", "--label");
    EXPECT_EQ(std::string(media::name_setting(2).problem),
              "zeb: drive B: --label=bad is not a volume label (up to 11 of A-Z, 0-9, inner blanks and"
              " !$%&'()-@_`{}~, with # runs for the diskette's number)");
    media::set_names_mode(2, "dos", "--names");
    EXPECT_EQ(media::name_setting(2).names, media::NamesMode::dos);
}

// A name costs what mtools will really take for it: one entry for a DOS
// name; in long mode the entries of the name it is stored under.
TEST_F(NameSettingsTest, EntriesAreThoseOfTheNameAsStored)
{
    // In long mode a long name costs its short entry plus one entry for each 13 characters begun:
    // the 27 of file_with_long_name_100.bin take 3 and 1, so 4. README.TXT and readme.txt, each in
    // one case throughout, need the short entry alone.
    const struct {
        const char* name;
        int long_entries;
    } cases[] = {
        {"README.TXT", 1}, {"readme.txt", 1}, {"ReadMe.txt", 2},   {"file_with_long_name_100.bin", 4},
        {"ñandú102.doc", 2}, // stored as ÑandÚ102.doc, a long name
        {"éé.txt", 1},       // stored as ÉÉ.txt, a short one
        {"Пример.txt", 2}, {"€.txt", 2},
    };
    with(nullptr, nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(media::entries_for_name(1, c.name), c.long_entries) << c.name;
    with("dos", nullptr);
    for (const auto& c : cases)
        EXPECT_EQ(media::entries_for_name(1, c.name), 1) << c.name;
}

// What the label set lets through is what mlabel keeps, character for
// character, in the root's entry and in the boot sector.
TEST(VolumeLabel, EveryCharacterOfTheSetIsKeptByMlabel)
{
    testing_support::TempDir dir;
    const std::string image = dir.path("l.img");
    ASSERT_TRUE(testing_support::make_standard_image(image, "720K"));
    // Together the labels hold the whole set, each within 11 characters. They go onto the same
    // image in turn, so each must replace the one before.
    const char* const labels[] = {"ABCDEFGHIJK", "LMNOPQRSTUV", "WXYZ0123456", "789 !$%&'()", "-@_`{}~"};
    for (const char* label : labels) {
        ASSERT_EQ(media::label_root(image.c_str(), label).kind, media::ImageStatus::ok) << label;
        const testing_support::ToolRun shown = testing_support::run_tool({"mlabel", "-s", "-i", image, "::"});
        // mlabel pads the label to 11 characters, so -@_`{}~ with its 7 is followed by 4 blanks.
        EXPECT_EQ(shown.output, std::string(" Volume label is ") + label + std::string(11 - std::strlen(label), ' ') +
                                    "\n")
            << label;
        const testing_support::ToolRun info = testing_support::run_tool({"minfo", "-i", image, "::"});
        // minfo shows the boot sector's copy. The search leaves out the closing quote, so blanks
        // that pad the label do not matter.
        EXPECT_NE(info.output.find(std::string("disk label=\"") + label), std::string::npos) << info.output;
    }
}

} // namespace
