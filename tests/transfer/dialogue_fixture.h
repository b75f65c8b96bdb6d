// The run state, a source and a destination directory (drive A:) and the
// fake console, for the tests that go through bwrite and bremove.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "catalogue/catalog_writer.h"
#include "media/drives.h"
#include "os/file_search.h"
#include "os/file_io.h"
#include "tests/support/fake_console.h"
#include "os/io_faults.h"
#include "tests/support/run_state_fixture.h"
#include "tests/support/temp_dir.h"
#include "transfer/bwrite.h"

namespace transfer_test {

namespace fs = testing_support::fs;

// The Write as the menu runs it: hashed for the catalogue when it is on, and
// catalogued when a declined retry ends the program.
inline void bwrite(model::RunState& rs)
{
    transfer::bwrite(rs, {catalogue::catalog_hash(), catalogue::catalog_copies});
}
using testing_support::FakeConsole;
using testing_support::TempDir;

class DialogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(src);
        fs::create_directory(dst);
        setenv("ZEB_DRIVE_A", dst.c_str(), 1);
        unsetenv("ZEB_FORMAT_A");
        media::drives_init();
        std::strcpy(rs.paths[0], (src + "/*").c_str());
        catalogue_off();
    }
    void TearDown() override
    {
        os::disarm_io_faults();
        unsetenv("ZEB_DRIVE_A");
        media::drives_init();
        catalogue_off();
    }

    // Off unless a test turns it on: a declined retry ends the program
    // through the catalogue, which must not land in the current directory.
    static void catalogue_off()
    {
        setenv("ZEB_CATALOG", "-", 1);
        catalogue::catalog_start();
        unsetenv("ZEB_CATALOG");
    }

    // A file of `bytes` in the source directory, in the table with `recorded`
    // as its size (its own size unless given).
    void add(const std::string& name, const std::string& bytes, long long recorded = -1, int source = 0)
    {
        testing_support::write_file(src + "/" + name, bytes);
        testing_support::add_file(rs, name.c_str(),
                                  recorded < 0 ? bytes.size() : static_cast<std::uint64_t>(recorded), source);
    }
    // Every unallocated file proposed.
    void propose_all()
    {
        rs.search.fn = 0;
        for (int i = 0; i < rs.n; ++i) {
            if (rs.dest_d[i] == 0) {
                rs.search.ch[rs.search.fn] = rs.search.fn;
                ++rs.search.fn;
            }
        }
        rs.search.nalloc = rs.search.fn;
    }
    std::string copying(const std::string& name) const
    {
        return "\nCopying " + src + "/" + name + " to " + dst + "/" + name;
    }

    TempDir root;
    std::string src = root.path("src");
    std::string dst = root.path("dst");
    model::RunState& rs = testing_support::fresh_run_state();
    FakeConsole console;
};

} // namespace transfer_test
