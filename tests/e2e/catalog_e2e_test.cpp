// The catalogue of what went where, written by a real run over three
// diskettes (accept, write, move), and zeb --check on it: intact, then a
// changed byte, a truncated copy and a removed one. A killed run leaves only
// whole lines; ZEB_CATALOG=- writes nothing.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace loop {
namespace {

namespace fs = std::filesystem;

// The reference digest, in one call.
std::string sha256_hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return "EVP_Digest failed";
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// The catalogue's escapes, written out plainly.
std::string escaped(const std::string& field)
{
    std::string out;
    for (char c : field) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// DEV:FSID in lower-case hex, as stat and statvfs give them.
std::string identity_of(const std::string& dir)
{
    struct stat st;
    struct statvfs vfs;
    if (stat(dir.c_str(), &st) != 0 || statvfs(dir.c_str(), &vfs) != 0)
        return "no identity";
    char text[64];
    std::snprintf(text, sizeof text, "%llx:%llx", static_cast<unsigned long long>(st.st_dev),
        static_cast<unsigned long long>(vfs.f_fsid));
    return text;
}

const std::string kHeader =
    "# destination, name, source and label escaped: \\t tab, \\r CR, \\n LF, \\\\ backslash\n"
    "diskette\tdrive\tdestination\tdestination_id\tname\tsize\tunits\tsource\tsha256\tnumber\tserial\tlabel\t"
    "action\n";

// Largest first: BIG.BIN alone fills diskette 1 (4 units), TAB fills the 3
// of diskette 2, the other three the 4 of diskette 3.
const std::string kBig = "BIG.BIN";
const std::string kTab = "TAB\tNAME.BIN";
const std::string kSpace = "SP ACE.BIN";
const std::string kAccented = "\xc3\xa9t\xc3\xa9.BIN";
const std::string kOdd = "back\\slash\nNL\r\xe9.BIN"; // not UTF-8 either

class Catalog : public Loop {
protected:
    void make_sources()
    {
        make_file("s/" + kBig, 2000);
        make_file("s/" + kTab, 1400);
        make_file("s/" + kSpace, 700);
        make_file("s/" + kAccented, 300);
        make_file("s/" + kOdd, 100);
    }
    PtyOptions run_options(const std::string& catalog) const
    {
        PtyOptions o = drives("4x512", "3x512");
        if (!catalog.empty())
            o.env.emplace_back("ZEB_CATALOG", catalog);
        return o;
    }
    std::string line(int diskette, char drive, const std::string& name, int units, const std::string& action) const
    {
        const std::string dest = dir.path(drive == 'A' ? "a" : "b");
        const std::string& bytes = bytes_of("s/" + name);
        return std::to_string(diskette) + "\t" + drive + "\t" + escaped(dest) + "\t" + identity_of(dest) + "\t" +
            escaped(name) + "\t" + std::to_string(bytes.size()) + "\t" + std::to_string(units) + "\t" +
            escaped(dir.path("s/" + name)) + "\t" + (action == "accepted" ? "" : sha256_hex(bytes)) + "\t\t\t\t" +
            action + "\n";
    }
    // Accept on A:, write on B:, move on A: again.
    void run_three_diskettes(const std::string& catalog)
    {
        ASSERT_NO_FATAL_FAILURE(make_sources());
        ASSERT_NO_FATAL_FAILURE(reach_menu(run_options(catalog), {"s/*"}));
        ASSERT_NO_FATAL_FAILURE(key("c"));
        ASSERT_NO_FATAL_FAILURE(choose_drive("b"));
        ASSERT_NO_FATAL_FAILURE(key("w"));
        ASSERT_NO_FATAL_FAILURE(choose_drive("a"));
        ASSERT_NO_FATAL_FAILURE(key("m"));
        ASSERT_NO_FATAL_FAILURE(keys("y\r"));
        ASSERT_NO_FATAL_FAILURE(expect_exit(0));
        EXPECT_EQ(session->lines().back(), text::all_allocated) << session->screen_dump();
    }
    std::string expected_catalog() const
    {
        return kHeader + line(1, 'A', kBig, 4, "accepted") + line(2, 'B', kTab, 3, "written") + moves_written() +
            line(3, 'A', kSpace, 2, "moved") + line(3, 'A', kAccented, 1, "moved") + line(3, 'A', kOdd, 1, "moved");
    }
    // The Move's copies, appended before its question.
    std::string moves_written() const
    {
        return line(3, 'A', kSpace, 2, "written") + line(3, 'A', kAccented, 1, "written") +
            line(3, 'A', kOdd, 1, "written");
    }
    PipedResult check(const std::string& catalog) const
    {
        RunOptions o;
        o.dir = dir.path();
        o.args = {"--check", catalog};
        return run_piped(o, "");
    }
    std::string catalog_text(const std::string& name = "zeb-catalog.tsv") const
    {
        std::string text;
        EXPECT_TRUE(testing_support::read_file(dir.path(name), &text)) << name;
        return text;
    }
};

TEST_F(Catalog, RunWritesOneLinePerFileAndTheCheckFindsEveryFault)
{
    ASSERT_NO_FATAL_FAILURE(run_three_diskettes(""));
    EXPECT_EQ(catalog_text(), expected_catalog());
    EXPECT_FALSE(fs::exists(dir.path("s/" + kSpace))) << "moved";

    const PipedResult intact = check("zeb-catalog.tsv");
    ASSERT_TRUE(intact.finished);
    EXPECT_TRUE(intact.status.exited_with(0)) << intact.out << intact.err;
    EXPECT_EQ(intact.out,
        "zeb: check: 4 files: 4 intact, 0 missing, 0 unreadable, 0 differing, 0 not reachable\n");
    EXPECT_EQ(intact.err, "");

    std::string changed = bytes_of("s/" + kTab);
    changed[700] = static_cast<char>(changed[700] ^ 1);
    ASSERT_TRUE(dir.write_file("b/" + kTab, changed));
    ASSERT_TRUE(dir.write_file("a/" + kSpace, bytes_of("s/" + kSpace).substr(0, 699)));
    ASSERT_TRUE(fs::remove(dir.path("a/" + kAccented)));
    const PipedResult faults = check(dir.path("zeb-catalog.tsv"));
    ASSERT_TRUE(faults.finished);
    EXPECT_TRUE(faults.status.exited_with(1)) << faults.out << faults.err;
    EXPECT_EQ(faults.out,
        "zeb: check: content differs: " + dir.path("b/TAB\\tNAME.BIN") + "\n" +
            "zeb: check: size differs: " + dir.path("a/" + kSpace) + ": 699 bytes, catalogue says 700\n" +
            "zeb: check: missing: " + dir.path("a/" + kAccented) + "\n" +
            "zeb: check: 4 files: 1 intact, 1 missing, 0 unreadable, 2 differing, 0 not reachable\n");
}

// No dialogue and no terminal mode: on a terminal the modes stay as they were.
TEST_F(Catalog, CheckOnATerminalLeavesItsModes)
{
    ASSERT_NO_FATAL_FAILURE(run_three_diskettes(""));
    PtyOptions o = options();
    o.args = {"--check", "zeb-catalog.tsv"};
    PtySession checking(o);
    ASSERT_TRUE(checking.started());
    ASSERT_TRUE(checking.wait_exit());
    EXPECT_TRUE(checking.exit_status().exited_with(0));
    EXPECT_TRUE(same_modes(checking.modes_before(), checking.modes()));
    EXPECT_EQ(checking.output(),
        "zeb: check: 4 files: 4 intact, 0 missing, 0 unreadable, 0 differing, 0 not reachable\r\n");
}

TEST_F(Catalog, CheckOfACatalogueThatCannotBeReadEndsWithStatus2)
{
    const PipedResult missing = check("nowhere.tsv");
    ASSERT_TRUE(missing.finished);
    EXPECT_TRUE(missing.status.exited_with(2));
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "zeb: check: cannot read nowhere.tsv: No such file or directory\n");
}

TEST_F(Catalog, SettingPathIsUsedAndDashWritesNone)
{
    ASSERT_TRUE(dir.make_dir("logs"));
    ASSERT_NO_FATAL_FAILURE(run_three_diskettes("logs/run.tsv"));
    EXPECT_EQ(catalog_text("logs/run.tsv"), expected_catalog());
    EXPECT_FALSE(dir.exists("zeb-catalog.tsv"));
}

TEST_F(Catalog, DashWritesNothing)
{
    ASSERT_NO_FATAL_FAILURE(run_three_diskettes("-"));
    EXPECT_EQ(testing_support::names_in(dir.path()), (std::vector<std::string>{"a", "b", "s"}));
}

// A second run appends: its own header marks where its diskettes begin,
// and the first run's copies in the same directories are then not reachable.
TEST_F(Catalog, SecondRunAppendsBehindItsOwnHeader)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/ONE.BIN", 1000));
    ASSERT_NO_FATAL_FAILURE(reach_menu(run_options(""), {"s/*"}));
    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    const std::string first = catalog_text();
    ASSERT_NO_FATAL_FAILURE(reach_menu(run_options(""), {"s/*"}));
    ASSERT_NO_FATAL_FAILURE(key("c"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    EXPECT_EQ(catalog_text(), first + kHeader + line(1, 'A', "ONE.BIN", 2, "accepted"));
    const PipedResult r = check("zeb-catalog.tsv");
    EXPECT_TRUE(r.status.exited_with(3)) << "only not reachable" << r.out << r.err;
    EXPECT_EQ(r.out.substr(r.out.rfind("zeb: check: 1 file")),
        "zeb: check: 1 file: 0 intact, 0 missing, 0 unreadable, 0 differing, 1 not reachable\n");
}

// The search never picks up the catalogue, even where `*` would match it.
TEST_F(Catalog, SearchNeverFindsTheCatalogue)
{
    ASSERT_TRUE(dir.write_file("zeb-catalog.tsv", kHeader));
    ASSERT_NO_FATAL_FAILURE(make_file("ONE.BIN", 1000));
    ASSERT_NO_FATAL_FAILURE(reach_menu(run_options(""), {"*"}));
    EXPECT_EQ(find_line(session->lines(), e2e::text::report(1, 1)) >= 0, true) << session->screen_dump();
    ASSERT_NO_FATAL_FAILURE(key("e"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
}

// A catalogue that cannot be written (its directory is a file, which no
// right to write anywhere mends): one line in the menu's style at the first
// append, none after it, and the run goes on to its end.
TEST_F(Catalog, UnwritableCatalogueIsReportedOnceAndTheRunGoesOn)
{
    ASSERT_TRUE(dir.write_file("f", "a file"));
    ASSERT_NO_FATAL_FAILURE(run_three_diskettes("f/zeb.tsv"));
    const std::string why = text::reason(dir.path("f/zeb.tsv"), std::string(std::strerror(ENOTDIR)) + "; catalogue off");
    EXPECT_EQ(count_lines(session->lines(), why), 1) << session->screen_dump();
    EXPECT_TRUE(holds_bytes(dir.path("b/" + kTab), bytes_of("s/" + kTab)));
    EXPECT_TRUE(holds_bytes(dir.path("a/" + kOdd), bytes_of("s/" + kOdd)));
}

// Killed while it waits at the Move's question: the catalogue holds the
// lines of the diskettes before, each one whole, and those of the Move's
// copies, which are there on the diskette.
TEST_F(Catalog, KilledRunLeavesOnlyWholeLines)
{
    ASSERT_NO_FATAL_FAILURE(make_sources());
    ASSERT_NO_FATAL_FAILURE(reach_menu(run_options(""), {"s/*"}));
    ASSERT_NO_FATAL_FAILURE(key("c"));
    ASSERT_NO_FATAL_FAILURE(choose_drive("b"));
    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_NO_FATAL_FAILURE(choose_drive("a"));
    ASSERT_NO_FATAL_FAILURE(key("m"));
    ASSERT_TRUE(session->send_signal(SIGKILL));
    ASSERT_TRUE(session->wait_exit());
    EXPECT_EQ(session->exit_status().signal, SIGKILL);
    EXPECT_EQ(catalog_text(),
        kHeader + line(1, 'A', kBig, 4, "accepted") + line(2, 'B', kTab, 3, "written") + moves_written());
    const PipedResult r = check("zeb-catalog.tsv");
    EXPECT_TRUE(r.status.exited_with(0)) << r.out << r.err;
    EXPECT_EQ(r.out, "zeb: check: 4 files: 4 intact, 0 missing, 0 unreadable, 0 differing, 0 not reachable\n");
}

// Files of several megabytes, hashed beside their copies in the program as
// it ships, among small ones hashed in the copy's own thread: each line's
// digest is that of the source's bytes.
TEST_F(Catalog, LargeFilesHashedBesideTheCopyHaveTheirSourcesDigests)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/L1.BIN", (std::size_t{5} << 20) + 77));
    ASSERT_NO_FATAL_FAILURE(make_file("s/L2.BIN", std::size_t{3} << 20));
    ASSERT_NO_FATAL_FAILURE(make_file("s/S1.BIN", 5000));
    PtyOptions o = drives("20000x512");
    o.env.emplace_back("ZEB_CATALOG", "zeb-catalog.tsv");
    ASSERT_NO_FATAL_FAILURE(reach_menu(o, {"s/*"}));
    ASSERT_NO_FATAL_FAILURE(key("w"));
    ASSERT_NO_FATAL_FAILURE(expect_exit(0));
    const std::string text = catalog_text();
    for (const std::string name : {"L1.BIN", "L2.BIN", "S1.BIN"}) {
        EXPECT_TRUE(holds_bytes(dir.path("a/" + name), bytes_of("s/" + name))) << name;
        const std::size_t at = text.find("\t" + name + "\t");
        ASSERT_NE(at, std::string::npos) << name << "\n" << text;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        const std::string digest = "\t" + sha256_hex(bytes_of("s/" + name)) + "\t";
        EXPECT_NE(line.find(digest), std::string::npos) << name << "\n" << text;
        EXPECT_EQ(line.substr(line.rfind('\t') + 1), "written") << name;
    }
}

} // namespace
} // namespace loop
} // namespace e2e
