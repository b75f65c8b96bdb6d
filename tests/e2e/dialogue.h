// The dialogue's texts as the screen shows them, and a fixture that runs the
// program in a fresh directory on a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/support/temp_dir.h"

namespace e2e {

using testing_support::TempDir;

// Screen lines carry no trailing blanks, so prompts appear here without the
// blank that ends them.
namespace text {
inline const std::string title = "ZEB.EXE - Zebrovant V 1.1";
inline std::string prompt(int number) { return std::to_string(number) + " -> Specify files to consider:"; }
inline const std::string no_match = "     No file matches this specification.";
inline const std::string more = "     More files to consider? (y/n)";
inline const std::string none_selected = "     No files selected!";
inline std::string report(int files, int sources)
{
    return "     " + std::to_string(files) + " files in " + std::to_string(sources) + " sources";
}
inline std::string insert(int diskette)
{
    return "Insert destination diskette #" + std::to_string(diskette) + " in drive A: or B:";
}
inline const std::string press = "and press 'a' or 'b', respectively:";
inline const std::string no_space = "   No space available on this diskette.";
} // namespace text

// Columns where the cursor waits after each prompt (1-based).
constexpr int kPromptEndCol = 33; // "1 -> Specify files to consider: "
constexpr int kPressEndCol = 37; // "and press 'a' or 'b', respectively: "

// lines() index of the first prompt: the banner ends on row 19 and the
// prompt's own line break leaves row 20 blank.
constexpr std::size_t kFirstPromptLine = 20;

// Standard error holds exactly one line, and it begins with a line break.
inline ::testing::AssertionResult is_one_error_line(const std::string& err)
{
    if (err.empty() || (err[0] != '\n' && err.rfind("\r\n", 0) != 0))
        return ::testing::AssertionFailure() << "does not begin with a line break: \"" << err << "\"";
    const std::size_t text_at = err.find_first_not_of("\r\n");
    std::string body = text_at == std::string::npos ? std::string() : err.substr(text_at);
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    if (body.empty())
        return ::testing::AssertionFailure() << "holds no text";
    if (body.find('\n') != std::string::npos)
        return ::testing::AssertionFailure() << "more than one line: \"" << err << "\"";
    return ::testing::AssertionSuccess();
}

class Dialogue : public ::testing::Test {
protected:
    PtyOptions options() const
    {
        PtyOptions o;
        o.dir = dir.path();
        return o;
    }

    // Starts the program and waits until it asks for the first specification.
    void start(const PtyOptions& o)
    {
        ASSERT_FALSE(dir.path().empty());
        session = std::make_unique<PtySession>(o);
        ASSERT_TRUE(session->started());
        ASSERT_TRUE(session->wait_for_text(text::prompt(1))) << session->screen_dump();
        ASSERT_TRUE(session->wait_idle()) << session->screen_dump();
    }
    void start() { start(options()); }

    // Types a word or line and Enter, one key at a time.
    void enter(const std::string& line) { ASSERT_TRUE(session->type(line + "\r")) << session->screen_dump(); }
    void key(const std::string& k) { ASSERT_TRUE(session->send_key(k)) << session->screen_dump(); }

    // The lines from the first prompt on.
    std::vector<std::string> dialogue() const
    {
        auto all = session->lines();
        if (all.size() <= kFirstPromptLine)
            return {};
        return {all.begin() + static_cast<std::ptrdiff_t>(kFirstPromptLine), all.end()};
    }

    // Index in lines() of the last line equal to `line`, or -1.
    int last_line(const std::string& line) const
    {
        auto all = session->lines();
        for (int i = static_cast<int>(all.size()) - 1; i >= 0; --i) {
            if (all[static_cast<std::size_t>(i)] == line)
                return i;
        }
        return -1;
    }

    TempDir dir;
    std::unique_ptr<PtySession> session;
};

} // namespace e2e
