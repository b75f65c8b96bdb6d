/*
 * Exercises the text form of the catalogue in both directions: fields are escaped and unescaped,
 * lines formatted and parsed, headers recognised and lines gathered in a batch. Formatting is held
 * against exact text, and parsing against what the formatter wrote and against lines spoiled in
 * one place. A line struct only points at its strings, and after parsing these lie in the buffer
 * that was parsed, so the buffer has to outlive it. The batch tests tie the size constants to the
 * longest line that can occur.
 */
#include "catalogue/catalog_line.h"
#include "catalogue/catalog_batch.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using catalogue::CatalogAction;
using catalogue::CatalogLine;
using catalogue::LineError;

// A digest in the one form the parser accepts: 64 hex digits in lower case.
const char kDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A line that formats without complaint, for tests to change one field at a time. The medium's
// number, serial and label keep their defaults and come out as three empty columns. Its strings
// are constants, so the line can be returned and copied freely.
CatalogLine sample_line()
{
    return {12, 'A', "/mnt/a", {0x803, 0x1a2b3c4d5e6f7081}, "notes.txt", 1234, 3, "/home/u/notes.txt",
            kDigest, CatalogAction::written};
}

std::string formatted(const CatalogLine& line)
{
    // Room for the longest line. A refused line has length 0 and so comes back as an empty string.
    std::vector<char> out(catalogue::kCatalogLineMax + 1);
    const std::size_t length = catalogue::format_line(line, out.data(), out.size());
    return std::string(out.data(), length);
}

// Parses `text` (no line break) into `line`, its fields pointing into `buffer`.
LineError parsed(const std::string& text, std::string& buffer, CatalogLine* line)
{
    // The parser works on a copy, because it undoes the escapes in place and would change the
    // text.
    buffer = text;
    return catalogue::parse_line(buffer.data(), buffer.size(), line);
}

struct EscapeCase {
    std::string raw;
    std::string escaped;
};

TEST(CatalogEscape, RoundTripOfEveryByteThatMatters)
{
    // Only tab, CR, LF and backslash are changed; other bytes, among them 0x01, 0xff and UTF-8
    // sequences, pass as they are. A backslash followed by the letter t must have its backslash
    // doubled, or reading it back would turn the pair into a tab.
    const EscapeCase cases[] = {
        {"plain", "plain"},
        {"tab\there", "tab\\there"},
        {"a space", "a space"},
        {"cr\rlf\n", "cr\\rlf\\n"},
        {"back\\slash", "back\\\\slash"},
        {"\\t not a tab", "\\\\t not a tab"},
        {"\\", "\\\\"},
        {"caf\xc3\xa9 \xff\x80\x01", "caf\xc3\xa9 \xff\x80\x01"},
        {"", ""},
    };
    for (const EscapeCase& c : cases) {
        char out[64];
        const std::size_t length = catalogue::escape_field(c.raw.c_str(), out, sizeof out);
        ASSERT_EQ(std::string(out, length), c.escaped) << c.raw;
        // No raw separator may be left, since a tab ends a column and a line feed ends the line.
        EXPECT_EQ(std::strpbrk(out, "\t\r\n"), nullptr);
        ASSERT_TRUE(catalogue::unescape_field(out)) << c.escaped;
        EXPECT_EQ(std::string(out), c.raw);
    }
}

TEST(CatalogEscape, UnescapeRefusesWhatEscapeNeverWrites)
{
    // An unknown letter after the backslash, a backslash with nothing behind it, and raw
    // separators are refused rather than passed through. The letters are case sensitive, so a
    // capital T is unknown too.
    for (const char* bad : {"\\x", "end\\", "raw\ttab", "raw\rcr", "raw\nlf", "\\T"}) {
        std::string field = bad;
        EXPECT_FALSE(catalogue::unescape_field(field.data())) << bad;
    }
}

TEST(CatalogEscape, TooSmallBufferIsNoRoomNotACutField)
{
    // Five bytes hold four characters and the closing NUL. What counts is the escaped length: two
    // letters and a tab become 4 characters and fit, three letters and a tab become 5 and do not.
    char out[5];
    EXPECT_EQ(catalogue::escape_field("abcd", out, sizeof out), 4u);
    EXPECT_EQ(catalogue::escape_field("abcde", out, sizeof out), catalogue::kNoRoom);
    EXPECT_EQ(catalogue::escape_field("ab\t", out, sizeof out), 4u);
    EXPECT_EQ(catalogue::escape_field("abc\t", out, sizeof out), catalogue::kNoRoom);
}

TEST(CatalogLineFormat, ExactLine)
{
    CatalogLine line = sample_line();
    line.name = "my\tnotes \\ v2\n.txt";
    EXPECT_EQ(formatted(line), std::string("12\tA\t/mnt/a\t803:1a2b3c4d5e6f7081\tmy\\tnotes \\\\ v2\\n.txt\t1234\t3\t"
                                           "/home/u/notes.txt\t") +
                                   kDigest + "\t\t\t\twritten\n");
    // An accepted line has an empty digest, so four empty columns stand between source and action.
    // An identity of zeros is written as 0:0, without padding.
    line.action = CatalogAction::accepted;
    line.sha256 = "";
    line.name = "a";
    line.volume = {0, 0};
    EXPECT_EQ(formatted(line), "12\tA\t/mnt/a\t0:0\ta\t1234\t3\t/home/u/notes.txt\t\t\t\t\taccepted\n");
    line.action = CatalogAction::rebuilt;
    line.sha256 = kDigest;
    line.has_number = true;
    line.number = 7;
    line.has_serial = true;
    // The serial is written as two groups of four upper-case hex digits with a dash between them,
    // and its leading zero is kept, unlike those of the volume identity.
    line.serial = 0x0badf00d;
    line.label = "BACK\\UP \xc3\x89T\xc3\x89";
    EXPECT_EQ(formatted(line), std::string("12\tA\t/mnt/a\t0:0\ta\t1234\t3\t/home/u/notes.txt\t") + kDigest +
                                   "\t7\t0BAD-F00D\tBACK\\\\UP \xc3\x89T\xc3\x89\trebuilt\n");
}

TEST(CatalogLineFormat, ParseGivesBackEveryField)
{
    // Strings hold each character that needs an escape, and the numbers stand at their largest
    // value, 2^32 - 1 or 2^64 - 1, so a field that is cut or narrowed on the way shows up.
    CatalogLine line = sample_line();
    line.destination = "/media/fl\toppy\\";
    line.name = "r\xc3\xa9sum\xc3\xa9 \r\n.doc";
    line.source = "/home/u/\xff\\\t";
    line.action = CatalogAction::moved;
    line.drive = 'B';
    line.diskette = 4294967295u;
    line.size = 18446744073709551615u;
    line.has_number = true;
    line.number = 18446744073709551615u;
    line.has_serial = true;
    line.serial = 0xFFFFFFFFu;
    line.label = "\\\t\r\n\xc3\x89";
    std::string text = formatted(line);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n');
    // The parser takes a line without its line break.
    text.pop_back();
    std::string buffer;
    CatalogLine back{};
    ASSERT_EQ(parsed(text, buffer, &back), LineError::none);
    EXPECT_EQ(back.diskette, line.diskette);
    EXPECT_EQ(back.drive, 'B');
    EXPECT_STREQ(back.destination, line.destination);
    EXPECT_EQ(back.volume.dev, line.volume.dev);
    EXPECT_EQ(back.volume.fsid, line.volume.fsid);
    EXPECT_STREQ(back.name, line.name);
    EXPECT_EQ(back.size, line.size);
    EXPECT_EQ(back.units, line.units);
    EXPECT_STREQ(back.source, line.source);
    EXPECT_STREQ(back.sha256, kDigest);
    EXPECT_EQ(back.action, CatalogAction::moved);
    EXPECT_TRUE(back.has_number);
    EXPECT_EQ(back.number, line.number);
    EXPECT_TRUE(back.has_serial);
    EXPECT_EQ(back.serial, line.serial);
    EXPECT_STREQ(back.label, line.label);
}

// A line without a medium's number, serial or label gives none back.
TEST(CatalogLineFormat, EmptyMediumColumnsAreNone)
{
    std::string text = formatted(sample_line());
    text.pop_back();
    std::string buffer;
    CatalogLine back{};
    // Set beforehand to show that parsing clears these fields. A struct reused from line to line
    // would otherwise keep the medium of the line before.
    back.has_number = true;
    back.has_serial = true;
    back.label = "old";
    ASSERT_EQ(parsed(text, buffer, &back), LineError::none);
    EXPECT_FALSE(back.has_number);
    EXPECT_FALSE(back.has_serial);
    EXPECT_STREQ(back.label, "");
}

// The lines of the first catalogues: ten columns, no medium's columns.
TEST(CatalogLineFormat, FirstFormatIsStillRead)
{
    const std::string text = std::string("3\tB\t/mnt/b\t803:1f\tn\\tm\t5\t1\t/s/n\\tm\t") + kDigest + "\tmoved";
    std::string buffer = text;
    CatalogLine line{};
    ASSERT_EQ(catalogue::parse_line(buffer.data(), buffer.size(), &line, catalogue::LineFormat::first),
              LineError::none);
    EXPECT_EQ(line.diskette, 3u);
    EXPECT_EQ(line.drive, 'B');
    EXPECT_STREQ(line.name, "n\tm");
    EXPECT_EQ(line.action, CatalogAction::moved);
    EXPECT_FALSE(line.has_number);
    EXPECT_FALSE(line.has_serial);
    EXPECT_STREQ(line.label, "");
    // Filled again, because the parse before has altered the buffer. Without a format given the
    // parser expects the current thirteen columns.
    buffer = text;
    EXPECT_EQ(catalogue::parse_line(buffer.data(), buffer.size(), &line), LineError::columns) << "not 13 columns";
    // Cuts off the five letters of "moved" and puts in an action that the current format allows
    // and the first one does not.
    buffer = text.substr(0, text.size() - 5) + "rebuilt";
    EXPECT_EQ(catalogue::parse_line(buffer.data(), buffer.size(), &line, catalogue::LineFormat::first),
              LineError::action)
        << "no rebuild wrote that format";
}

// Here `label` names the case in a failure message; it is not the label column of a line.
struct BadLine {
    const char* label;
    std::string text;
    LineError error;
};

TEST(CatalogLineFormat, ParseIsStrict)
{
    const std::string d = kDigest;
    // A good line's thirteen fields; each bad line but the miscounted ones
    // is the good line with one field changed.
    enum Column {
        // The order has to be that of the columns in a line, because these values index `good`.
        // The last one is not a column but their count, 13.
        diskette, drive, destination, volume, name, size, units, source, sha256, number, serial, label, action,
        column_count
    };
    const std::string good[column_count] = {"1", "A", "/a", "1:2", "n", "5", "1", "/s", d, "7", "1A2B-3C4D",
                                            "LABEL", "written"};
    // Joins the good fields with tabs, putting `value` in place of the one chosen column.
    auto with = [&](Column column, const std::string& value) {
        std::string text;
        for (int c = 0; c < column_count; ++c)
            text += (c == 0 ? "" : "\t") + (c == column ? value : good[c]);
        return text;
    };
    const std::string good_line = with(diskette, good[diskette]);
    // Each case expects the error named after the column at fault. The numbers too large are the
    // first past their range, 4294967296 being 2^32 and 18446744073709551616 being 2^64. The NUL
    // case gives its length, or the string would end before the NUL. Whether a digest must be
    // there depends on the action, so a good digest beside "accepted" is reported as an error of
    // sha256, not of action.
    const BadLine cases[] = {
        {"twelve columns", good_line.substr(0, good_line.rfind('\t')), LineError::columns},
        {"fourteen columns", good_line + "\t", LineError::columns},
        {"empty line", "", LineError::columns},
        {"NUL inside", with(name, std::string("n\0x", 3)), LineError::columns},
        {"leading zero", with(diskette, "01"), LineError::diskette},
        {"sign", with(diskette, "+1"), LineError::diskette},
        {"empty number", with(diskette, ""), LineError::diskette},
        {"diskette past 32 bits", with(diskette, "4294967296"), LineError::diskette},
        {"drive C", with(drive, "C"), LineError::drive},
        {"drive AB", with(drive, "AB"), LineError::drive},
        {"relative destination", with(destination, "a"), LineError::destination},
        {"bad escape in destination", with(destination, "/a\\q"), LineError::destination},
        {"identity without colon", with(volume, "12"), LineError::volume},
        {"identity upper case", with(volume, "1:A"), LineError::volume},
        {"identity past 64 bits", with(volume, "10000000000000000:2"), LineError::volume},
        {"name with slash", with(name, "n/m"), LineError::name},
        {"empty name", with(name, ""), LineError::name},
        {"name too long", with(name, std::string(256, 'n')), LineError::name},
        {"size past 64 bits", with(size, "18446744073709551616"), LineError::size},
        {"negative size", with(size, "-5"), LineError::size},
        {"size with space", with(size, "5 "), LineError::size},
        {"units in hex", with(units, "0x1"), LineError::units},
        {"relative source", with(source, "s"), LineError::source},
        {"raw CR in source", with(source, "/s\r"), LineError::source},
        {"digest upper case", with(sha256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"),
         LineError::sha256},
        {"digest short", with(sha256, d.substr(1)), LineError::sha256},
        {"written without digest", with(sha256, ""), LineError::sha256},
        {"accepted with digest", with(action, "accepted"), LineError::sha256},
        {"number with leading zero", with(number, "07"), LineError::number},
        {"number with sign", with(number, "-7"), LineError::number},
        {"number past 64 bits", with(number, "18446744073709551616"), LineError::number},
        {"serial in lower case", with(serial, "1a2b-3c4d"), LineError::serial},
        {"serial without its dash", with(serial, "1A2B3C4D"), LineError::serial},
        {"serial too long", with(serial, "1A2B-3C4D5"), LineError::serial},
        {"serial too short", with(serial, "1A2B-3C4"), LineError::serial},
        {"label too long", with(label, std::string(34, 'L')), LineError::label},
        {"bad escape in label", with(label, "L\\x"), LineError::label},
        {"unknown action", with(action, "copied"), LineError::action},
        {"action with CR", with(action, "written\r"), LineError::action},
    };
    std::string buffer;
    CatalogLine parsed_line{};
    // The unchanged line has to parse first; otherwise a refusal below would prove nothing about
    // the changed field.
    ASSERT_EQ(parsed(good_line, buffer, &parsed_line), LineError::none);
    for (const BadLine& c : cases) {
        EXPECT_EQ(parsed(c.text, buffer, &parsed_line), c.error) << c.label;
    }
}

TEST(CatalogLineFormat, FormatRefusesFieldsTheParserWouldRefuse)
{
    // The formatter returns 0 for a line it refuses. Each case starts again from the sample line,
    // so that only one field is wrong at a time.
    char out[catalogue::kCatalogLineMax + 1];
    CatalogLine line = sample_line();
    line.drive = 'C';
    EXPECT_EQ(catalogue::format_line(line, out, sizeof out), 0u);
    line = sample_line();
    line.name = "a/b";
    EXPECT_EQ(catalogue::format_line(line, out, sizeof out), 0u);
    line = sample_line();
    line.sha256 = "";
    EXPECT_EQ(catalogue::format_line(line, out, sizeof out), 0u);
    line = sample_line();
    // A good line in too small a buffer gives 0 as well, so the result does not tell a bad field
    // from a lack of room.
    EXPECT_EQ(catalogue::format_line(line, out, 20), 0u);
}

// The header names the columns and nothing else; the comment line before
// it says how fields are escaped. Neither is a data line.
TEST(CatalogHeader, CommentLineThenALineOfTheColumnNames)
{
    const std::string lead = catalogue::kCatalogLead;
    const std::string header = catalogue::kCatalogHeader;
    // The lead is two lines, the comment and then the header, and kCatalogCommentLength is where
    // the first ends.
    const std::string comment = lead.substr(0, catalogue::kCatalogCommentLength);
    EXPECT_EQ(comment + header, lead);
    EXPECT_EQ(header, "diskette\tdrive\tdestination\tdestination_id\tname\tsize\tunits\tsource\tsha256\tnumber\tserial\t"
                      "label\taction\n");
    EXPECT_EQ(header.size(), catalogue::kCatalogHeaderLength);
    // Tabs stand between columns, so thirteen columns have twelve.
    EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), catalogue::kCatalogColumns - 1);
    ASSERT_EQ(comment.back(), '\n');
    EXPECT_EQ(comment.find('\n'), comment.size() - 1);
    EXPECT_TRUE(catalogue::is_comment(comment.c_str()));
    EXPECT_NE(comment.find("\\t tab, \\r CR, \\n LF, \\\\ backslash"), std::string::npos);
    // The header is compared without its line break and has to match in full: one byte fewer is no
    // known format.
    EXPECT_EQ(catalogue::header_format(header.c_str(), header.size() - 1), catalogue::LineFormat::current);
    EXPECT_EQ(catalogue::header_format(header.c_str(), header.size() - 2), catalogue::LineFormat::none);
    const std::string first = catalogue::kFirstCatalogHeader;
    EXPECT_EQ(catalogue::header_format(first.c_str(), first.size() - 1), catalogue::LineFormat::first);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\t'), catalogue::kFirstCatalogColumns - 1);
    std::string buffer;
    CatalogLine line{};
    // Read as data, the header fails, so a reader has to recognise it before it parses lines.
    EXPECT_NE(parsed(header.substr(0, header.size() - 1), buffer, &line), LineError::none);
    EXPECT_FALSE(catalogue::is_comment(header.c_str()));
}

// The sizing: a line with every name and path byte escaped and every number
// at its widest fits kCatalogLineMax, and a batch holds kMaxCopies of them.
TEST(CatalogBatch, WorstCaseLinesFitTheLineBoundAndTheBatch)
{
    // Every byte here but the two leading slashes takes two when escaped, so a path of kPathMax
    // bytes grows to 2 * kPathMax - 1.
    const std::string destination = "/" + std::string(os::kPathMax - 1, '\t');
    const std::string name(os::kNameMax, '\\');
    const std::string source = "/" + std::string(os::kPathMax - 1, '\n');
    const std::string label(media::kLabelMax, '\\');
    // "accepted" is the longest action word but goes without a digest, while the shorter ones need
    // one. The bound allows for both at once, so it lies above the longest real line by the
    // digest's two hex digits per byte.
    CatalogLine line = {4294967295u, 'A', destination.c_str(), {UINT64_MAX, UINT64_MAX}, name.c_str(),
                        UINT64_MAX, UINT64_MAX, source.c_str(), "", CatalogAction::accepted,
                        true, UINT64_MAX, true, UINT32_MAX, label.c_str()};
    const std::string longest = formatted(line);
    EXPECT_EQ(longest.size() + 2 * os::kSha256Bytes, catalogue::kCatalogLineMax); // accepted: no digest

    // Static, since a batch with room for kMaxCopies lines of this length is large for the stack.
    static catalogue::CatalogBatch batch;
    catalogue::begin_batch(batch);
    for (int i = 0; i < model::kMaxCopies; ++i) {
        ASSERT_TRUE(catalogue::add_line(batch, line)) << i;
    }
    // One line more than kMaxCopies is refused, and the length shows that nothing of it was added.
    EXPECT_FALSE(catalogue::add_line(batch, line));
    EXPECT_EQ(batch.length, model::kMaxCopies * longest.size());
}

TEST(CatalogBatch, BytesAreTheCommentAndHeaderThenTheLinesInOrder)
{
    static catalogue::CatalogBatch batch;
    catalogue::begin_batch(batch);
    CatalogLine first = sample_line();
    CatalogLine second = sample_line();
    second.name = "other";
    ASSERT_TRUE(catalogue::add_line(batch, first));
    ASSERT_TRUE(catalogue::add_line(batch, second));
    const std::string lines = formatted(first) + formatted(second);

    // The bytes are the same in both cases; only lead_count differs. Within a run it covers
    // comment and header, which may then be left out of a file with content. At the start of a run
    // it is 0, so they are written again.
    const catalogue::CatalogBytes within = catalogue::catalog_bytes(batch, false);
    EXPECT_EQ(std::string(within.bytes, within.count), catalogue::kCatalogLead + lines);
    EXPECT_EQ(within.lead_count, catalogue::kCatalogLeadLength);
    const catalogue::CatalogBytes run_start = catalogue::catalog_bytes(batch, true);
    EXPECT_EQ(std::string(run_start.bytes, run_start.count), catalogue::kCatalogLead + lines);
    EXPECT_EQ(run_start.lead_count, 0u);

    // A refused line leaves the batch as it was, with its count still 2 and no partial text, so
    // the lines gathered before can still be appended.
    CatalogLine bad = sample_line();
    bad.destination = "relative";
    EXPECT_FALSE(catalogue::add_line(batch, bad));
    EXPECT_EQ(batch.lines, 2);
    EXPECT_EQ(batch.length, lines.size());
}

} // namespace
