#include "transfer/copy_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/disk.h"
#include "platform/file_io.h"
#include "platform/paths.h"

namespace transfer {

namespace {

constexpr std::size_t kChunkUnits = 20;

using model::CopiedSource;
using model::CopyLog;

// What a step of the copy returns: the copy's result when the step ends
// it, nothing when the copy goes on to the next step.
using StepEnd = std::optional<CopyResult>;
constexpr std::nullopt_t kGoOn = std::nullopt;

CopyResult failure(Fault fault, bool about_source)
{
    return {Outcome::failed, fault, 0, about_source};
}

CopyResult system_failure(int error, bool about_source)
{
    return {Outcome::failed, Fault::system, error, about_source};
}

// On the failure paths only: the copy has failed already, so the close's
// own result adds nothing.
class SourceGuard {
public:
    SourceGuard() = default;
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;
    ~SourceGuard()
    {
        if (fd >= 0) {
            platform::close_file(fd);
        }
    }
    int close()
    {
        const int error = platform::close_file(fd);
        fd = -1;
        return error;
    }
    int fd = -1;
};

// The destination directory, open for the whole copy, and the temporary
// file in it, which is removed on every way out but the rename.
class TempGuard {
public:
    TempGuard() = default;
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;
    ~TempGuard()
    {
        if (name[0] != '\0') {
            const int error = platform::discard_temp_file(dir_fd, fd, name);
            if (error != 0 && error != ENOENT && hooks != nullptr) {
                hooks->temp_left(dest, name, error);
            }
        }
        if (dir_fd >= 0) {
            platform::close_directory(dir_fd); // read only: nothing to lose
        }
    }
    // 0, or the errno of the directory's open or of the file's creation.
    int open(const char* dir, unsigned source_permissions)
    {
        const platform::DirFile opened = platform::open_directory(dir);
        if (opened.error != 0) {
            return opened.error;
        }
        const platform::TempFile created = platform::create_temp_file(opened.fd, source_permissions);
        if (created.error != 0) {
            platform::close_directory(opened.fd);
            return created.error;
        }
        dir_fd = opened.fd;
        fd = created.fd;
        std::memcpy(name, created.name, sizeof name);
        return 0;
    }
    int close()
    {
        const int error = platform::close_file(fd);
        fd = -1;
        return error;
    }
    int commit(const char* dest_name)
    {
        const int error = platform::commit_temp_file(dir_fd, name, dest_name);
        if (error == 0) {
            name[0] = '\0';
        }
        return error;
    }
    int dir_fd = -1;
    int fd = -1;
    char name[platform::kTempNameBytes] = ""; // empty: no temporary file
    CopyHooks* hooks = nullptr; // told when the file cannot be removed
    const char* dest = nullptr;
};

int find_written(const CopyLog& log, const platform::FileId& id)
{
    for (int w = 0; w < log.written_count; ++w) {
        if (log.written[w] == id) {
            return w;
        }
    }
    return -1;
}

bool is_selected(const CopyLog& log, const platform::FileId& id)
{
    for (int j = 0; j < log.selected_count; ++j) {
        if (log.selected[j] == id) {
            return true;
        }
    }
    return false;
}

// kGoOn when the destination name may take the copy; counted when it holds
// this call's copy of the very same source (a file selected twice).
StepEnd check_destination(const CopyJob& job, const platform::FileId& source, CopyLog& log)
{
    const platform::PathInfo there = platform::lstat_path(job.dest);
    if (there.error == ENOENT) {
        return kGoOn;
    }
    if (there.error != 0) {
        return system_failure(there.error, false);
    }
    if (there.kind == platform::FileKind::directory) {
        return system_failure(EISDIR, false);
    }
    if (there.kind == platform::FileKind::symlink) {
        return kGoOn; // the link itself is replaced, never written through
    }
    if (there.stamp.id == source) {
        return failure(Fault::is_source, false);
    }
    if (is_selected(log, there.stamp.id)) {
        return failure(Fault::selected_there, false);
    }
    const int copy = find_written(log, there.stamp.id);
    if (copy < 0) {
        return kGoOn;
    }
    for (int j = 0; j < job.member; ++j) {
        const CopiedSource& earlier = log.member_source[j];
        if (log.member_copied[j] && log.member_copy[j] == copy && earlier.id == source) {
            log.member_copy[job.member] = copy;
            log.member_copied[job.member] = true;
            return CopyResult{Outcome::counted, Fault::none, 0, false};
        }
    }
    return failure(copy >= log.call_start ? Fault::written_in_call : Fault::written_earlier, false);
}

// Exactly `size` bytes from `from` to `to`, and no byte more in `from`.
StepEnd move_bytes(int from, int to, std::uint64_t size, CopyBuffer buffer)
{
    std::uint64_t remaining = size;
    while (remaining > 0) {
        const std::size_t want =
            remaining < buffer.size ? static_cast<std::size_t>(remaining) : buffer.size;
        const platform::ReadResult got = platform::read_full(from, buffer.bytes, want);
        if (got.error != 0) {
            return system_failure(got.error, true);
        }
        if (got.count < want) {
            return failure(Fault::shorter, true);
        }
        const int error = platform::write_full(to, buffer.bytes, want);
        if (error != 0) {
            return system_failure(error, false);
        }
        remaining -= want;
    }
    const platform::ReadResult extra = platform::read_full(from, buffer.bytes, 1);
    if (extra.error != 0) {
        return system_failure(extra.error, true);
    }
    if (extra.count != 0) {
        return failure(Fault::longer, true);
    }
    return kGoOn;
}

StepEnd open_input(const CopyJob& job, CopyHooks& hooks, SourceGuard& source, platform::PathInfo& info)
{
    for (;;) {
        const platform::SourceFile opened = platform::open_source(job.source);
        if (opened.error == 0) {
            source.fd = opened.fd;
            info = opened.info;
            return kGoOn;
        }
        if (!hooks.retry_input(job.source, opened.error)) {
            return system_failure(opened.error, true);
        }
    }
}

// `dir` is the destination's directory, "" for the current one.
StepEnd open_output(const CopyJob& job, const char* dir, unsigned source_permissions, CopyHooks& hooks,
                    TempGuard& temp)
{
    if (dir[0] == '\0') {
        dir = ".";
    }
    temp.hooks = &hooks;
    temp.dest = job.dest;
    for (;;) {
        const int error = temp.open(dir, source_permissions);
        if (error == 0) {
            return kGoOn;
        }
        if (!hooks.retry_output(job.dest, error)) {
            return system_failure(error, false);
        }
    }
}

// After the bytes: the source unchanged while it was read, the copy on the
// disk, both closed, then the name taken and on the disk too, so that a Move
// deletes no source whose copy's name a crash could still lose. A failed
// directory sync leaves the renamed copy where it is. Returns the copy's
// identity.
StepEnd finish(const platform::FileStamp& before, SourceGuard& source, TempGuard& temp,
               const char* dest_name, platform::FileId& copy_id)
{
    const platform::PathInfo after = platform::stat_file(source.fd);
    if (after.error != 0) {
        return system_failure(after.error, true);
    }
    if (after.stamp.size != before.size || after.stamp.mtime_ns != before.mtime_ns) {
        return failure(Fault::changed, true);
    }
    int error = platform::sync_file(temp.fd);
    if (error != 0) {
        return system_failure(error, false);
    }
    const platform::PathInfo made = platform::stat_file(temp.fd);
    if (made.error != 0) {
        return system_failure(made.error, false);
    }
    copy_id = made.stamp.id;
    if ((error = source.close()) != 0) {
        return system_failure(error, true);
    }
    if ((error = temp.close()) != 0) {
        return system_failure(error, false);
    }
    if ((error = temp.commit(dest_name)) != 0) {
        return system_failure(error, false);
    }
    if ((error = platform::sync_directory(temp.dir_fd)) != 0) {
        return system_failure(error, false);
    }
    return kGoOn;
}

} // namespace

const char* reason_text(const CopyResult& result)
{
    switch (result.fault) {
    case Fault::none:
        return "copied";
    case Fault::system:
        return std::strerror(result.error);
    case Fault::not_regular:
        return "source is not a regular file";
    case Fault::shorter:
        return "source is shorter than when it was selected";
    case Fault::longer:
        return "source is longer than when it was selected";
    case Fault::changed:
        return "source changed while it was copied";
    case Fault::is_source:
        return "destination is the source itself";
    case Fault::selected_there:
        return "a file selected for copying stands there";
    case Fault::written_earlier:
        return "a copy made earlier in this run stands there";
    case Fault::written_in_call:
        return "a file of this name was already copied";
    case Fault::log_full:
        return "too many copies in one run";
    }
    return "unknown fault";
}

std::size_t chunk_bytes(std::int64_t unit_bytes)
{
    if (unit_bytes <= 0 ||
        static_cast<std::uint64_t>(unit_bytes) > std::numeric_limits<std::size_t>::max() / kChunkUnits) {
        return 0;
    }
    return kChunkUnits * static_cast<std::size_t>(unit_bytes);
}

void begin_write(CopyLog& log) { log.call_start = log.written_count; }

CopyResult copy_member(const CopyJob& job, CopyBuffer buffer, CopyLog& log, CopyHooks& hooks)
{
    const int k = job.member;
    log.member_copied[k] = false;
    log.member_copy[k] = -1;
    log.member_source[k] = CopiedSource{};

    SourceGuard source;
    platform::PathInfo info{};
    if (const StepEnd end = open_input(job, hooks, source, info)) {
        return *end;
    }
    if (info.kind != platform::FileKind::regular) {
        return failure(Fault::not_regular, true);
    }
    const platform::FileStamp& before = info.stamp;
    log.member_source[k] = {before.id, before.size, before.mtime_ns};

    if (const StepEnd end = check_destination(job, before.id, log)) {
        return *end;
    }
    if (log.written_count >= model::kMaxCopies) {
        return failure(Fault::log_full, false);
    }

    char dest_dir[platform::kPathBytes];
    char dest_name[platform::kNameBytes];
    platform::split_path(job.dest, dest_dir, dest_name);
    TempGuard temp;
    if (const StepEnd end = open_output(job, dest_dir, info.permissions, hooks, temp)) {
        return *end;
    }
    hooks.copying(job.source, job.dest);

    if (const StepEnd end = move_bytes(source.fd, temp.fd, job.size, buffer)) {
        return *end;
    }
    platform::FileId copy_id{};
    if (const StepEnd end = finish(before, source, temp, dest_name, copy_id)) {
        return *end;
    }
    log.written[log.written_count] = copy_id;
    log.member_copy[k] = log.written_count++;
    log.member_copied[k] = true;
    return {Outcome::copied, Fault::none, 0, false};
}

} // namespace transfer
