// The fixture of the copy's tests: a source and a destination directory,
// the destination a directory medium, and hooks that record what the copy
// told them.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "media/directory_medium.h"
#include "media/drive_settings.h"
#include "os/cleanup.h"
#include "os/file_io.h"
#include "os/file_search.h"
#include "os/sha256.h"
#include "os/io_faults.h"
#include "tests/support/sha256_hex.h"
#include "tests/support/temp_dir.h"
#include "transfer/copy_file.h"

namespace testing_support {


class RecordingHooks : public transfer::CopyHooks {
public:
    bool retry_input(const char* path, int error) override
    {
        input_retries.emplace_back(path, error);
        return on_input && on_input();
    }
    bool retry_output(const char* path, int error) override
    {
        output_retries.emplace_back(path, error);
        return on_output && on_output();
    }
    void copying(const char* source, const char* dest) override
    {
        copied.emplace_back(source, dest);
        if (on_copying) {
            on_copying();
        }
    }
    void temp_left(const char* dir, const char* temp_name, int error) override
    {
        left.emplace_back(dir, temp_name, error);
    }
    void settle_failed(int member, const transfer::CopyResult& result) override { settled.emplace_back(member, result); }
    std::vector<std::pair<int, transfer::CopyResult>> settled;
    bool wants_progress() override { return is_watching; }
    void progress(std::uint64_t on_medium, std::uint64_t size) override { shown.emplace_back(on_medium, size); }
    bool is_watching = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> shown;
    std::function<bool()> on_input;
    std::function<bool()> on_output;
    std::function<void()> on_copying;
    std::vector<std::pair<std::string, int>> input_retries;
    std::vector<std::pair<std::string, int>> output_retries;
    std::vector<std::pair<std::string, std::string>> copied;
    std::vector<std::tuple<std::string, std::string, int>> left;
};

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(src_dir);
        fs::create_directory(dst_dir);
        begin_call();
    }
    void TearDown() override
    {
        os::disarm_io_faults();
        end_call(); // lets the directory go
    }
    // The drive's directory medium, bound to `dir`: a copy into another
    // directory than the last one moves the medium there, as a drive whose
    // directory was made again.
    media::Medium& medium(const std::string& dir)
    {
        return media::directory_medium(1, *media::drive_setting(1), dir.c_str());
    }
    void begin_call() { ASSERT_FALSE(media::is_failure(call->begin(medium(dst_dir), *log, hooks))); }
    // The call's end: 0, or the errno of its failure, whose place goes to
    // failed_dir.
    int end_call()
    {
        media::CallEnd end{};
        const bool is_ended = call->end(end);
        failed_dir = is_ended ? "" : end.where;
        return is_ended ? 0 : end.why.error;
    }
    // Ends the call and starts the next one.
    int next_call()
    {
        const int error = end_call();
        begin_call();
        return error;
    }
    // The waiting copies synced and named, as the medium settles them.
    void settle() { medium(last_dir).settle_name(last_name.c_str()); }

    // One member copied and settled at once: its final result.
    transfer::CopyResult copy(const std::string& source, const std::string& dest, std::uint64_t size, int member = 0,
                    std::int64_t unit_bytes = 512)
    {
        const transfer::CopyResult r = copy_waiting(source, dest, size, member, unit_bytes);
        if (r.outcome != transfer::Outcome::copied) {
            return r;
        }
        hooks.settled.clear();
        settle();
        for (const auto& [k, result] : hooks.settled) {
            if (k == member) {
                return result;
            }
        }
        return r;
    }
    // As bwrite copies: the copy waits in the call.
    transfer::CopyResult copy_waiting(const std::string& source, const std::string& dest, std::uint64_t size, int member = 0,
                            std::int64_t unit_bytes = 512)
    {
        std::vector<char> buffer(transfer::chunk_bytes(unit_bytes));
        const std::size_t slash = dest.rfind('/');
        last_dir = dest.substr(0, slash);
        last_name = dest.substr(slash + 1);
        medium(last_dir);
        const transfer::CopyJob job{source.c_str(), dest.c_str(), last_name.c_str(), size, member,
                                    is_hashed ? &sha : nullptr};
        return call->copy_member(job, {buffer.data(), buffer.size()});
    }
    // Copies a new source of `bytes` to dst/name as member `member`.
    transfer::CopyResult copy_new(const std::string& name, const std::string& bytes, int member = 0)
    {
        write_file(src_dir + "/" + name, bytes);
        return copy(src_dir + "/" + name, dst_dir + "/" + name, bytes.size(), member);
    }
    std::uint64_t inode(const std::string& path)
    {
        return os::lstat_path(path.c_str()).stamp.id.ino;
    }
    // The destination directory holds these names and nothing else: no
    // temporary file is left behind.
    void expect_only(const std::vector<std::string>& names)
    {
        EXPECT_EQ(testing_support::names_in(dst_dir), names);
    }

    testing_support::TempDir root;
    std::string src_dir = root.path("src");
    std::string dst_dir = root.path("dst");
    std::unique_ptr<model::CopyLog> log = std::make_unique<model::CopyLog>();
    std::unique_ptr<transfer::WriteCall> call = std::make_unique<transfer::WriteCall>();
    std::string last_dir = dst_dir;
    std::string last_name;
    std::string failed_dir;
    RecordingHooks hooks;
    os::Sha256 sha;
    bool is_hashed = false; // as with the catalogue on: through the buffer, hashed
};

} // namespace testing_support
