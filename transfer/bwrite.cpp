#include "transfer/bwrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/proposal_walk.h"
#include "platform/cleanup.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/paths.h"
#include "transfer/copy_file.h"
#include "transfer/report.h"
#include "transfer/source_path.h"

namespace transfer {

namespace {

enum class Opening { input, output };

// One line naming the file and the reason, then the prompt. Returns only
// to try again: lower-case n ends the program, every other key retries.
void ask_retry(const char* path, int error, Opening which)
{
    report(path, std::strerror(error));
    if (which == Opening::input) {
        platform::cprintf("\n   Cannot open input file. Retry? (y/n) ");
    } else {
        platform::cprintf("\n   Cannot open output file. Retry? (y/n) ");
    }
    if (platform::getche() == 'n') {
        platform::exit_program(1);
    }
}

class ConsoleHooks : public CopyHooks {
public:
    bool retry_input(const char* path, int error) override
    {
        ask_retry(path, error, Opening::input);
        return true;
    }
    bool retry_output(const char* path, int error) override
    {
        ask_retry(path, error, Opening::output);
        return true;
    }
    void copying(const char* source, const char* dest) override
    {
        platform::cprintf("\nCopying %s to %s", source, dest);
    }
    // Kept for the line after the copy's own failure line.
    void temp_left(const char* dest, const char* temp_name, int error) override
    {
        left_dest = dest;
        std::snprintf(left_name, sizeof left_name, "%s", temp_name);
        left_error = error;
    }
    void report_left()
    {
        if (left_error == 0) {
            return;
        }
        char dir[platform::kPathBytes];
        char name[platform::kNameBytes];
        char path[platform::kPathBytes];
        platform::split_path(left_dest, dir, name);
        platform::cprintf("\n   Temporary copy %s cannot be removed: %s",
                          platform::merge_path(path, sizeof path, dir, left_name) ? path : left_name,
                          std::strerror(left_error));
        left_error = 0;
    }

private:
    const char* left_dest = nullptr;
    char left_name[platform::kTempNameBytes] = "";
    int left_error = 0;
};

// The drive's current directory, read anew for every file, and the stored name.
bool destination_path(const model::RunState& rs, int i, char* out, std::size_t out_size)
{
    char dir[platform::kPathBytes];
    return platform::getdcwd(rs.drive, dir, sizeof dir) && platform::merge_path(out, out_size, dir, rs.f_name[i]);
}

void copy_one(model::RunState& rs, int k, int i, CopyBuffer buffer, ConsoleHooks& hooks)
{
    char dest[platform::kPathBytes];
    char source[platform::kPathBytes];
    rs.copies.member_copied[k] = false;
    if (!destination_path(rs, i, dest, sizeof dest) || !source_path(rs, i, source, sizeof source)) {
        report(rs.f_name[i], std::strerror(ENAMETOOLONG));
        return;
    }
    const CopyJob job{source, dest, rs.size[i], k};
    const CopyResult result = copy_member(job, buffer, rs.copies, hooks);
    if (result.outcome == Outcome::failed) {
        report(result.about_source ? source : dest, reason_text(result));
    }
    hooks.report_left();
}

struct FreeBuffer {
    void operator()(char* bytes) const { std::free(bytes); }
};

} // namespace

void bwrite(model::RunState& rs)
{
    const std::size_t chunk = chunk_bytes(rs.AU_SIZE);
    std::unique_ptr<char, FreeBuffer> bytes(chunk != 0 ? static_cast<char*>(std::malloc(chunk)) : nullptr);
    if (!bytes) {
        platform::cprintf("   Not enough memory to allocate buffer\n");
        platform::exit_program(1);
    }
    const CopyBuffer buffer{bytes.get(), chunk};

    int files[model::kMaxCopies];
    const int fn = rs.search.fn < model::kMaxCopies ? rs.search.fn : model::kMaxCopies;
    const int found = model::proposal_members(rs, files);
    begin_write(rs.copies);
    ConsoleHooks hooks;
    for (int k = 0; k < found; ++k) {
        copy_one(rs, k, files[k], buffer, hooks);
    }
    for (int k = found; k < fn; ++k) {
        rs.copies.member_copied[k] = false;
    }
    platform::cprintf("\n");
}

} // namespace transfer
