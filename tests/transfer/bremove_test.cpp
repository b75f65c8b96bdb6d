#include "transfer/bremove.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "terminal/console.h"
#include "tests/transfer/dialogue_fixture.h"
#include "model/allocation.h"
#include "transfer/bwrite.h"
#include "catalogue/catalog_writer.h"

namespace {

using testing_support::fs::exists;

// Where field `n` (from 0) of a tab-separated line begins.
std::size_t nth_field(const std::string& line, int n)
{
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = line.find('\t', at) + 1;
    }
    return at;
}

const std::string kPrompt = "   All source files just copied will be deleted. Do you want this? (y/n) ";

// Copies a, b and c (b's copy fails: it is shorter than recorded), then
// starts bremove's dialogue with `keys`.
class BremoveTest : public transfer_test::DialogueTest {
protected:
    void SetUp() override
    {
        DialogueTest::SetUp();
        add("a", "aaa");
        add("b", "bbb", 4);
        add("c", "ccc");
        propose_all();
    }
    void write_then_remove(const std::string& keys)
    {
        transfer_test::bwrite(rs);
        console.restart(keys);
        transfer::bremove(rs);
    }
};

class DeclineTest : public BremoveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DeclineTest, NoAndEnterKeepsTheSourcesAndEndsNoLine)
{
    write_then_remove(GetParam());
    EXPECT_EQ(console.text().substr(0, kPrompt.size() + 1), kPrompt + GetParam()[0]);
    EXPECT_EQ(console.text().find('\n'), std::string::npos);
    EXPECT_EQ(terminal::wherex(), 1); // the carriage return
    EXPECT_TRUE(exists(src + "/a"));
    EXPECT_TRUE(exists(src + "/c"));
}

INSTANTIATE_TEST_SUITE_P(Keys, DeclineTest, ::testing::Values("n\r", "N\r"));

class ConfirmTest : public BremoveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConfirmTest, YesAndEnterDeletesOnlyTheSourcesOfCompleteCopies)
{
    write_then_remove(GetParam());
    EXPECT_EQ(console.text(), kPrompt + GetParam()[0] + "\n");
    EXPECT_FALSE(exists(src + "/a"));
    EXPECT_TRUE(exists(src + "/b"));
    EXPECT_FALSE(exists(src + "/c"));
    EXPECT_EQ(testing_support::read_file(dst + "/a"), "aaa");
    EXPECT_EQ(testing_support::read_file(dst + "/c"), "ccc");
}

INSTANTIATE_TEST_SUITE_P(Keys, ConfirmTest, ::testing::Values("y\r", "Y\r"));

TEST_F(BremoveTest, OtherPairsAreErasedAtThePlaceAfterThePromptAndReadAgain)
{
    // letter + other key, other letter + Enter, Enter first, then the answer
    write_then_remove(std::string("yx") + "a\r" + "\rz" + "Y\r");
    ASSERT_EQ(console.cursor_at_key.size(), 8u);
    const std::pair<int, int> after_prompt = console.cursor_at_key[0];
    EXPECT_EQ(after_prompt.first, static_cast<int>(kPrompt.size()) + 1);
    for (std::size_t pair = 1; pair < 4; ++pair) {
        EXPECT_EQ(console.cursor_at_key[2 * pair], after_prompt) << "pair " << pair;
        // Between the pair's second key and the next pair: only cursor moves
        // and the one blank over the echo.
        const std::size_t from = console.out_at_key[2 * pair - 1];
        const std::string erasure = console.out.substr(from, console.out_at_key[2 * pair] - from);
        EXPECT_EQ(std::count(erasure.begin(), erasure.end(), ' '), 1) << "pair " << pair;
    }
    const std::string after = console.text().substr(kPrompt.size());
    EXPECT_EQ(after.find('x'), std::string::npos); // the second key is never shown
    EXPECT_EQ(after.find('z'), std::string::npos);
    EXPECT_FALSE(exists(src + "/a"));
    EXPECT_FALSE(exists(src + "/c"));
}

// The copies stand at their names, but their directory was not synced:
// no source is deleted, and no member is assigned at the accept.
TEST_F(BremoveTest, NoSourceIsDeletedWhenTheCopiesDirectoryWasNotSynced)
{
    os::set_io_fault(os::FaultCall::dir_fsync, 1, EIO);
    os::set_io_fault(os::FaultCall::unlink, 1, EPERM); // a deletion would show
    write_then_remove("y\r");
    EXPECT_EQ(console.text(), kPrompt + "y\n");
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_TRUE(exists(src + "/" + name)) << name;
    }
    EXPECT_EQ(testing_support::read_file(dst + "/a"), "aaa");
    EXPECT_EQ(testing_support::read_file(dst + "/c"), "ccc");
    rs.search.nalloc = rs.search.fn;
    EXPECT_EQ(model::accept(rs), 3) << "every file stays to be allocated";
    EXPECT_EQ(testing_support::states(rs), "000");
}

TEST_F(BremoveTest, FailedDeletionIsReportedAndTheOthersGoOn)
{
    transfer_test::bwrite(rs);
    testing_support::fs::remove(src + "/a");
    console.restart("y\r");
    transfer::bremove(rs);
    EXPECT_EQ(console.text(), kPrompt + "y" + "\n   " + src + "/a: No such file or directory" + "\n");
    EXPECT_FALSE(exists(src + "/c"));
}

// The copies' lines come before the question, `written`; after the removal
// one more line for each deleted source, `moved`; a kept source gets none.
TEST_F(BremoveTest, CatalogueTellsMovedFromKeptSources)
{
    const std::string catalogue = root.path("catalogue.tsv");
    setenv("ZEB_CATALOG", catalogue.c_str(), 1);
    catalogue::catalog_start();
    transfer_test::bwrite(rs);
    catalogue::catalog_copies(rs); // before the question: both copies kept
    testing_support::write_file(src + "/a", "aaaa more");
    console.restart("y\r");
    transfer::bremove(rs);
    catalogue::catalog_moved(rs);
    unsetenv("ZEB_CATALOG");
    catalogue::catalog_start();

    std::vector<std::string> actions;
    const std::string text = testing_support::read_file(catalogue);
    const std::size_t lines_at = text.find('\n', text.find('\n') + 1) + 1; // behind the comment and header
    for (std::size_t end = 0, begin = lines_at; (end = text.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
        const std::string line = text.substr(begin, end - begin);
        const std::size_t name_at = nth_field(line, 4);
        actions.push_back(line.substr(name_at, 1) + " " + line.substr(line.rfind('\t') + 1));
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"a written", "c written", "c moved"})) << text;
}

TEST_F(BremoveTest, SourceChangedSinceItsCopyIsKept)
{
    transfer_test::bwrite(rs);
    testing_support::write_file(src + "/a", "aaaa more");
    console.restart("y\r");
    transfer::bremove(rs);
    EXPECT_EQ(console.text(), kPrompt + "y" + "\n   " + src + "/a: changed since it was copied, not deleted" + "\n");
    EXPECT_EQ(testing_support::read_file(src + "/a"), "aaaa more");
    EXPECT_FALSE(exists(src + "/c"));
}

TEST_F(BremoveTest, FileSelectedTwiceIsDeletedOnce)
{
    std::strcpy(rs.paths[1], (src + "/a*").c_str());
    testing_support::add_file(rs, "a", 3, 1);
    propose_all();
    write_then_remove("y\r");
    EXPECT_TRUE(rs.copies.member_copied[3]);
    EXPECT_EQ(console.text(), kPrompt + "y\n");
    EXPECT_FALSE(exists(src + "/a"));
    EXPECT_EQ(testing_support::read_file(dst + "/a"), "aaa");
}

} // namespace
