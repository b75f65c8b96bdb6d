// A catalogue is outside input: no line of it, and no catalogue, can make
// the check read without end or wait; an empty catalogue says so; a
// catalogue a run made but could not write a line to is not left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/loop_support.h"

namespace e2e {
namespace loop {
namespace {

namespace fs = std::filesystem;

const std::string kLead =
    "# destination, name, source and label escaped: \\t tab, \\r CR, \\n LF, \\\\ backslash\n"
    "diskette\tdrive\tdestination\tdestination_id\tname\tsize\tunits\tsource\tsha256\tnumber\tserial\tlabel\t"
    "action\n";
const std::string kFirstHeader =
    "diskette\tdrive\tdestination\tdestination_id\tname\tsize\tunits\tsource\tsha256\t"
    "action (destination, name, source escaped: \\t tab, \\r CR, \\n LF, \\\\ backslash)\n";
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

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

class Bounds : public Loop {
protected:
    PipedResult check(const std::string& catalog) const
    {
        RunOptions o;
        o.dir = dir.path();
        o.args = {"--check", catalog};
        return run_piped(o, "");
    }
};

// /proc/self/pagemap says it holds no byte and reads without end: the
// check reads no more than the size recorded and one byte, and ends.
// In either format of the catalogue.
TEST_F(Bounds, ACopyIsReadNoFurtherThanItsRecordedSize)
{
    const std::string fields = "1\tA\t/proc/self\t" + identity_of("/proc/self") + "\tpagemap\t0\t0\t/src/pagemap\t" +
        kEmptyDigest;
    ASSERT_TRUE(dir.write_file("first.tsv", kFirstHeader + fields + "\twritten\n"));
    ASSERT_TRUE(dir.write_file("current.tsv", kLead + fields + "\t\t\t\twritten\n"));
    for (const char* catalog : {"first.tsv", "current.tsv"}) {
        const PipedResult r = check(catalog);
        ASSERT_TRUE(r.finished) << catalog << ": still reading";
        EXPECT_TRUE(r.status.exited_with(1)) << r.out << r.err;
        EXPECT_EQ(r.out.substr(r.out.rfind("zeb: check: 1 file")),
            "zeb: check: 1 file: 0 intact, 0 missing, 1 unreadable, 0 differing, 0 not reachable\n")
            << r.out;
    }
}

// The catalogue itself: read no further than its size when it was opened,
// without waiting (/proc/kmsg waits for the kernel's next message, and
// only root may open it).
TEST_F(Bounds, TheCatalogueIsReadNoFurtherThanItsSizeAndNeverWaitedFor)
{
    if (geteuid() != 0 || !fs::exists("/proc/kmsg"))
        GTEST_SKIP() << "/proc/kmsg is root's";
    const PipedResult r = check("/proc/kmsg");
    ASSERT_TRUE(r.finished) << "waited for the kernel";
    EXPECT_TRUE(r.status.exited_with(2)) << r.out << r.err;
    EXPECT_EQ(r.err, "zeb: check: /proc/kmsg: the catalogue is empty\n");
}

TEST_F(Bounds, AnEmptyCatalogueSaysSo)
{
    ASSERT_TRUE(dir.write_file("zeb-catalog.tsv", ""));
    const PipedResult r = check("zeb-catalog.tsv");
    ASSERT_TRUE(r.finished);
    EXPECT_TRUE(r.status.exited_with(2)) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zeb: check: zeb-catalog.tsv: the catalogue is empty\n");
}

// A file system with room for the copy but not for the catalogue's first
// lines: the lines are taken back, said once, and the catalogue the run
// made is gone again, not left empty.
TEST_F(Bounds, ACatalogueWhoseFirstLinesAreTakenBackIsNotLeftBehind)
{
    ASSERT_NO_FATAL_FAILURE(make_file("s/ONE.BIN", 10));
    RunOptions o;
    o.dir = dir.path();
    o.env = {{"ZEB_DRIVE_A", "a"}, {"ZEB_FORMAT_A", "40x512"}};
    o.file_size_limit = 300;
    const PipedResult run = run_piped(o, "s/*\nnaw");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.status.exited_with(0)) << run.out << run.err;
    EXPECT_NE(run.out.find(dir.path("zeb-catalog.tsv") + ": short write (300 of "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("bytes), taken back; catalogue off"), std::string::npos) << run.out;
    EXPECT_TRUE(holds_bytes(dir.path("a/ONE.BIN"), bytes_of("s/ONE.BIN")));
    EXPECT_FALSE(fs::exists(dir.path("zeb-catalog.tsv")));
}

} // namespace
} // namespace loop
} // namespace e2e
