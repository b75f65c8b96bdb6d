// A catalogue built the way a run builds it, for the check's tests: each
// diskette's copies written, their lines gathered in one batch and
// appended at once.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/catalog_batch.h"
#include "catalogue/catalog_check.h"
#include "catalogue/catalog_line.h"
#include "os/append_file.h"
#include "os/directories.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/temp_dir.h"

namespace catalogue_test {

using testing_support::sha256_hex;

namespace fs = testing_support::fs;
using catalogue::CatalogAction;
using testing_support::read_file;
using testing_support::write_file;

// Copies each line the check hands over, in order and with reports apart from errors, so that a
// test can compare whole lists after the check has returned.
class Lines : public catalogue::CheckOutput {
public:
    void report(const char* line) override { reports.push_back(line); }
    void error(const char* line) override { errors.push_back(line); }
    std::vector<std::string> reports;
    std::vector<std::string> errors;
};

// The summary line expected of a check. The unreadable count is fixed at 0, so a test with
// unreadable copies cannot use it.
inline std::string summary(int files, int intact, int missing, int differing, int unreachable)
{
    return "zeb: check: " + std::to_string(files) + (files == 1 ? " file: " : " files: ") + std::to_string(intact) +
           " intact, " + std::to_string(missing) + " missing, 0 unreadable, " + std::to_string(differing) +
           " differing, " + std::to_string(unreachable) + " not reachable";
}

// What a line says of its medium: number, serial, label.
struct MediumColumns {
    // A flag of its own for number and serial, since 0 is a valid value: a series may be numbered
    // from 0.
    bool has_number = false;
    std::uint64_t number = 0;
    bool has_serial = false;
    std::uint32_t serial = 0;
    std::string label;
};

class CatalogCheckTest : public ::testing::Test {
protected:
    // The batch is one static object shared by every test, so lines left by a test that stopped
    // early would reach the next one if it were not emptied here.
    void SetUp() override { catalogue::begin_batch(batch()); }

    static catalogue::CatalogBatch& batch()
    {
        static catalogue::CatalogBatch b;
        return b;
    }

    // The copy `bytes` as `name` in `dest` (made when missing), and its line.
    void add(std::uint32_t diskette, const std::string& dest, const std::string& name, const std::string& bytes,
             CatalogAction action = CatalogAction::written, std::uint64_t fsid_change = 0)
    {
        std::error_code ignored;
        fs::create_directories(dest, ignored);
        // An accepted line carries no digest, and no copy is written for it. The directory is made
        // all the same, because add_line reads its volume.
        const std::string digest = action == CatalogAction::accepted ? "" : sha256_hex(bytes);
        if (action != CatalogAction::accepted) {
            write_file(dest + "/" + name, bytes);
        }
        add_line(diskette, dest, name, bytes.size(), digest, action, fsid_change);
    }

    // A fsid_change other than 0 makes the line name a volume that is not the one at `dest`. A
    // failed ASSERT leaves only this function, and the test that called it goes on.
    void add_line(std::uint32_t diskette, const std::string& dest, const std::string& name, std::uint64_t size,
                  const std::string& digest, CatalogAction action, std::uint64_t fsid_change = 0,
                  const MediumColumns& medium = MediumColumns{})
    {
        const os::VolumeInfo volume = os::volume_of(dest.c_str());
        ASSERT_EQ(volume.error, 0) << dest;
        const std::string source = "/src/" + name;
        // Units are blocks of 512 bytes, rounded up: 601 bytes give (601 + 511) / 512 = 2, and an
        // empty file gives 0. The line only points at the strings, so it is added to the batch
        // while they still exist.
        const catalogue::CatalogLine line{diskette,       'A',    dest.c_str(),       {volume.id.dev, volume.id.fsid + fsid_change},
                                          name.c_str(),   size,   (size + 511) / 512, source.c_str(),
                                          digest.c_str(), action, medium.has_number,  medium.number,
                                          medium.has_serial, medium.serial, medium.label.c_str()};
        ASSERT_TRUE(catalogue::add_line(batch(), line));
    }

    // One diskette's append; `starts_run` as the run's first append has it.
    void append(bool starts_run = false)
    {
        const catalogue::CatalogBytes bytes = catalogue::catalog_bytes(batch(), starts_run);
        ASSERT_EQ(os::append_synced(catalog.c_str(), bytes.bytes, bytes.count, bytes.lead_count).error, 0);
        // Emptied after each append, or the next one would write the same lines again.
        catalogue::begin_batch(batch());
    }

    int check(const std::string& path)
    {
        // Starts from empty lists, so `out` holds the lines of the latest check only.
        out = Lines{};
        return catalogue::check_catalog(path.c_str(), out);
    }
    int check() { return check(catalog); }

    // The diskettes asked for, each a number or a range, at `at` (null:
    // where they were written).
    int check_asked(const std::vector<catalogue::DisketteRange>& asked, const char* at = nullptr)
    {
        out = Lines{};
        catalogue::CheckRequest request{catalog.c_str(), {}, at};
        // With no range given the count stays 0, which asks for every diskette.
        for (const catalogue::DisketteRange& range : asked)
            request.diskettes.ranges[request.diskettes.count++] = range;
        return catalogue::check_catalog(request, out);
    }

    // Declared before `catalog`, whose initialiser uses it: members are initialised in the order
    // of their declaration.
    testing_support::TempDir dir;
    const std::string catalog = dir.path("zeb-catalog.tsv");
    Lines out;
};

} // namespace catalogue_test
