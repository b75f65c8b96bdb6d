// Ctrl-\ ends the program by its signal, as the shell expects, and leaves
// no core behind, even where core files are allowed.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/e2e/dialogue.h"

namespace e2e {
namespace {

class Quit : public Dialogue { };

// The wait status tells whether the kernel dumped, wherever core_pattern
// sends a core; the directory holds none either.
TEST_F(Quit, EndsBySigquitWithoutACore)
{
    ASSERT_TRUE(dir.write_file("A.TXT", 10));
    PtyOptions o = options();
    o.allows_core = true;
    start(o);
    ASSERT_TRUE(session->send_key("\x1c"));
    ASSERT_TRUE(session->wait_exit()) << session->screen_dump();
    EXPECT_EQ(session->exit_status().signal, SIGQUIT);
    EXPECT_FALSE(session->exit_status().core_dumped);
    EXPECT_EQ(testing_support::names_in(dir.path()), std::vector<std::string>{"A.TXT"});
    EXPECT_TRUE(same_modes(session->modes_before(), session->modes()));
}

} // namespace
} // namespace e2e
