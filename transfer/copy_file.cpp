#include "transfer/copy_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "os/clock.h"
#include "os/file_search.h"
#include "os/file_io.h"
#include "os/paths.h"
#include "transfer/image_copy.h"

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
            os::close_file(fd);
        }
    }
    int close()
    {
        const int error = os::close_file(fd);
        fd = -1;
        return error;
    }
    int fd = -1;
};

// The temporary file removed, or, when it cannot be, told to the hooks.
void discard_or_tell(int dir_fd, int fd, const char* name, const char* dir_path, CopyHooks* hooks)
{
    const int error = os::discard_temp_file(dir_fd, fd, name);
    if (error != 0 && error != ENOENT && hooks != nullptr) {
        hooks->temp_left(dir_path, name, error);
    }
}

// The temporary file, in the directory the call holds, removed on every way
// out but being handed to the call (park).
class TempGuard {
public:
    TempGuard() = default;
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;
    ~TempGuard()
    {
        if (name[0] != '\0') {
            discard_or_tell(dir_fd, fd, name, dir_path, hooks);
        }
    }
    // 0, or the errno of the file's creation.
    int create(int in_dir_fd, unsigned source_permissions)
    {
        const os::TempFile created = os::create_temp_file(in_dir_fd, source_permissions);
        if (created.error != 0) {
            return created.error;
        }
        dir_fd = in_dir_fd;
        fd = created.fd;
        std::memcpy(name, created.name, sizeof name);
        return 0;
    }
    // Hands the open file to `pending`; this guard no longer removes it.
    void park(PendingCopy& pending)
    {
        pending.fd = fd;
        std::memcpy(pending.temp_name, name, sizeof pending.temp_name);
        fd = -1;
        name[0] = '\0';
    }
    int dir_fd = -1;
    int fd = -1;
    char name[os::kTempNameBytes] = ""; // empty: no temporary file
    CopyHooks* hooks = nullptr; // told when the file cannot be removed
    const char* dir_path = nullptr;
};

int find_written(const CopyLog& log, const os::FileId& id)
{
    for (int w = 0; w < log.written_count; ++w) {
        if (log.written[w] == id) {
            return w;
        }
    }
    return -1;
}

bool is_selected(const CopyLog& log, const os::FileId& id)
{
    for (int j = 0; j < log.selected_count; ++j) {
        if (log.selected[j] == id) {
            return true;
        }
    }
    return false;
}

StepEnd check_written(const CopyJob& job, const os::FileId& source, const os::FileId& there_id,
                      CopyLog& log);

// The image's terms of the same rules: a file of the name (as FAT compares
// names) is replaced unless this run wrote it.
StepEnd check_image_name(const CopyJob& job, const os::FileId& source, CopyLog& log)
{
    const ImageName there = look_up_image_name(job.image, job.image_name);
    if (there.is_refused) {
        return failure(Fault::image, false);
    }
    return there.has_id ? check_written(job, source, there.id, log) : kGoOn;
}

// kGoOn when the destination name may take the copy; counted when it holds
// this call's copy of the very same source (a file selected twice).
StepEnd check_destination(const CopyJob& job, const os::FileId& source, CopyLog& log)
{
    if (job.image != nullptr) {
        return check_image_name(job, source, log);
    }
    const os::PathInfo there = os::lstat_path(job.dest);
    if (there.error == ENOENT) {
        return kGoOn;
    }
    if (there.error != 0) {
        return system_failure(there.error, false);
    }
    if (there.kind == os::FileKind::directory) {
        return system_failure(EISDIR, false);
    }
    if (there.kind == os::FileKind::symlink) {
        return kGoOn; // the link itself is replaced, never written through
    }
    if (there.stamp.id == source) {
        return failure(Fault::is_source, false);
    }
    if (is_selected(log, there.stamp.id)) {
        return failure(Fault::selected_there, false);
    }
    return check_written(job, source, there.stamp.id, log);
}

// The name holds `there_id`: free unless this run wrote it; counted when it
// holds this call's copy of the very same source.
StepEnd check_written(const CopyJob& job, const os::FileId& source, const os::FileId& there_id,
                      CopyLog& log)
{
    const int copy = find_written(log, there_id);
    if (copy < 0) {
        return kGoOn;
    }
    for (int j = 0; j < job.member; ++j) {
        const CopiedSource& earlier = log.member_source[j];
        if (log.member_copied[j] && log.member_copy[j] == copy && earlier.id == source) {
            log.member_copy[job.member] = copy;
            log.member_copied[job.member] = true;
            std::memcpy(log.member_digest[job.member], log.member_digest[j], sizeof log.member_digest[j]);
            return CopyResult{Outcome::counted, Fault::none, 0, false};
        }
    }
    return failure(copy >= log.call_start ? Fault::written_in_call : Fault::written_earlier, false);
}

// How the bytes of one file go: in place by the kernel while it takes them,
// else through the buffer (and the hash); once the copy is slow and someone
// watches, flushed chunk by chunk, so that what counts is on the medium.
struct Transfer {
    int from;
    int to;
    std::uint64_t size;
    CopyBuffer buffer;
    os::Sha256* hash;
    CopyHooks& hooks;
    bool is_in_kernel;
    bool is_watched;
    std::int64_t start_ms;
    std::uint64_t done;    // bytes written
    std::uint64_t flushed; // bytes on the medium, once watched
    std::uint64_t started; // bytes whose writing to the medium was started
};

// Behind this many bytes written the medium is set to work on them, so the
// file's sync waits for the last stretch only.
constexpr std::uint64_t kWriteBehindBytes = 8u << 20;

constexpr std::int64_t kSlowCopyMs = 500;
constexpr std::int64_t kQuickFlushMs = 50;

bool is_slow(const Transfer& t) { return os::monotonic_ms() - t.start_ms >= kSlowCopyMs; }

// One chunk of `want` bytes; the kernel's copy falls back to the buffer for
// the rest of the file when it is refused or comes short, and read_full then
// tells a short source from a file system that copies nothing in place.
StepEnd copy_chunk(Transfer& t, std::size_t want)
{
    std::size_t went = 0;
    if (t.is_in_kernel) {
        const os::RangeCopy r = os::copy_range(t.from, t.to, want);
        if (r.error != 0 && !r.refused) {
            return system_failure(r.error, false);
        }
        went = r.count;
        t.is_in_kernel = went == want;
    }
    if (went < want) {
        const std::size_t rest = want - went;
        const os::ReadResult got = os::read_full(t.from, t.buffer.bytes, rest);
        if (got.error != 0) {
            return system_failure(got.error, true);
        }
        if (got.count < rest) {
            return failure(Fault::shorter, true);
        }
        if (t.hash != nullptr) {
            t.hash->update(t.buffer.bytes, rest); // a failure sticks, for the end
        }
        const int error = os::write_full(t.to, t.buffer.bytes, rest);
        if (error != 0) {
            return system_failure(error, false);
        }
    }
    t.done += want;
    return kGoOn;
}

// Flushes the written bytes not yet on the medium, told to the hooks piece
// by piece once watched. Unwatched, a piece that went quickly doubles the
// next, so a fast disk takes few steps and a slow medium one chunk a step.
StepEnd flush_written(Transfer& t)
{
    std::uint64_t piece = t.buffer.size;
    while (t.flushed < t.done) {
        const std::uint64_t count = t.done - t.flushed < piece ? t.done - t.flushed : piece;
        const std::int64_t before = os::monotonic_ms();
        const int error = os::flush_range(t.to, t.flushed, count);
        if (error != 0) {
            return system_failure(error, false);
        }
        t.flushed += count;
        t.is_watched = t.is_watched || is_slow(t);
        if (t.is_watched) {
            t.hooks.progress(t.flushed, t.size);
        } else if (os::monotonic_ms() - before < kQuickFlushMs && piece < t.size) {
            piece *= 2;
        }
    }
    return kGoOn;
}

// Exactly `size` bytes from `from` to `to`, and no byte more in `from`.
StepEnd move_bytes(Transfer& t)
{
    std::uint64_t remaining = t.size;
    while (remaining > 0) {
        const std::size_t want =
            remaining < t.buffer.size ? static_cast<std::size_t>(remaining) : t.buffer.size;
        if (const StepEnd end = copy_chunk(t, want)) {
            return end;
        }
        remaining -= want;
        if (t.done - t.started >= kWriteBehindBytes) {
            os::start_writeback(t.to, t.started, t.done - t.started); // advice: a refusal loses nothing
            t.started = t.done;
        }
        if (!t.is_watched && t.hooks.wants_progress() && is_slow(t)) {
            t.is_watched = true;
        }
        if (t.is_watched) {
            if (const StepEnd end = flush_written(t)) {
                return end;
            }
        }
    }
    const os::ReadResult extra = os::read_full(t.from, t.buffer.bytes, 1);
    if (extra.error != 0) {
        return system_failure(extra.error, true);
    }
    if (extra.count != 0) {
        return failure(Fault::longer, true);
    }
    // The page cache takes a small file at once and the medium takes its
    // time in the sync: flushed here, the time shows.
    if (t.hooks.wants_progress()) {
        return flush_written(t);
    }
    return kGoOn;
}

StepEnd open_input(const CopyJob& job, CopyHooks& hooks, SourceGuard& source, os::PathInfo& info)
{
    for (;;) {
        const os::SourceFile opened = os::open_source(job.source);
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

// Syncs the directory the call holds and lets it go; the first failure is
// kept for end_write.
void sync_held_directory(WriteCall& call)
{
    if (call.dir_fd < 0) {
        return;
    }
    const int error = os::sync_directory(call.dir_fd);
    if (error != 0 && call.error == 0) {
        call.error = error;
        std::memcpy(call.failed_dir, call.dir_path, sizeof call.failed_dir);
    }
    os::close_directory(call.dir_fd); // read only: nothing to lose
    call.dir_fd = -1;
}

// The call holds the directory of its copies open: for their creation, their
// rename, and its one sync. A directory that is not the one held (removed
// and made again between two copies) has the copies in the held one settled
// and that one synced first. 0, or the errno of the directory's open.
int take_directory(CopyLog& log, WriteCall& call, CopyHooks& hooks, const char* dir)
{
    const os::DirFile opened = os::open_directory(dir);
    if (opened.error != 0) {
        return opened.error;
    }
    const os::PathInfo info = os::stat_file(opened.fd);
    if (call.dir_fd >= 0 && info.error == 0 && info.stamp.id == call.dir_id) {
        os::close_directory(opened.fd); // read only: nothing to lose
        return 0;
    }
    settle_copies(log, call, hooks);
    sync_held_directory(call);
    call.dir_fd = opened.fd;
    call.dir_id = info.stamp.id;
    std::snprintf(call.dir_path, sizeof call.dir_path, "%s", dir);
    const std::size_t length = std::strlen(call.dir_path);
    if (length > 1 && call.dir_path[length - 1] == '/') {
        call.dir_path[length - 1] = '\0';
    }
    return 0;
}

// `dir` is the destination's directory, "" for the current one.
StepEnd open_output(const CopyJob& job, const char* dir, unsigned source_permissions, CopyLog& log,
                    WriteCall& call, CopyHooks& hooks, TempGuard& temp)
{
    if (dir[0] == '\0') {
        dir = ".";
    }
    temp.hooks = &hooks;
    for (;;) {
        int error = take_directory(log, call, hooks, dir);
        if (error == 0) {
            temp.dir_path = call.dir_path;
            error = temp.create(call.dir_fd, source_permissions);
        }
        if (error == 0) {
            return kGoOn;
        }
        if (!hooks.retry_output(job.dest, error)) {
            return system_failure(error, false);
        }
    }
}

// After the bytes: the source unchanged while it was read, and closed. The
// copy waits, open, for the call to sync it and give it its name.
StepEnd finish(const os::FileStamp& before, SourceGuard& source)
{
    const os::PathInfo after = os::stat_file(source.fd);
    if (after.error != 0) {
        return system_failure(after.error, true);
    }
    if (after.stamp.size != before.size || after.stamp.mtime_ns != before.mtime_ns) {
        return failure(Fault::changed, true);
    }
    if (const int error = source.close(); error != 0) {
        return system_failure(error, true);
    }
    return kGoOn;
}

// The one place where a finished temporary file takes its name.
int put_under_name(int dir_fd, const char* temp_name, const char* dest_name)
{
    return os::commit_temp_file(dir_fd, temp_name, dest_name);
}

// A waiting copy's data on the disk, the file closed: 0 and the copy's
// identity, or the errno.
int sync_one(PendingCopy& p, os::FileId& copy_id)
{
    int error = os::sync_file(p.fd);
    if (error == 0) {
        const os::PathInfo made = os::stat_file(p.fd);
        error = made.error;
        copy_id = made.stamp.id;
    }
    const int close_error = os::close_file(p.fd);
    p.fd = -1;
    return error != 0 ? error : close_error;
}

// A copy that failed at its sync or rename: the temporary file removed, or
// told to the hooks.
void give_up(WriteCall& call, const PendingCopy& p, CopyHooks& hooks)
{
    discard_or_tell(call.dir_fd, p.fd, p.temp_name, call.dir_path, &hooks);
}

// Into an image instead of waiting for a name: the temporary file closed,
// put into the image, read back and compared there; the file itself goes
// with the guard.
CopyResult put_copy_into_image(const CopyJob& job, CopyLog& log, const WriteCall& call, TempGuard& temp)
{
    const int error = os::close_file(temp.fd);
    temp.fd = -1;
    if (error != 0) {
        return system_failure(error, false);
    }
    char path[os::kPathBytes];
    if (!os::merge_path(path, sizeof path, call.dir_path, temp.name)) {
        return system_failure(ENAMETOOLONG, false);
    }
    os::FileId copy_id{};
    if (!put_into_image(job.image, path, job.image_name, &copy_id)) {
        return failure(Fault::image, false);
    }
    log.written[log.written_count] = copy_id;
    log.member_copy[job.member] = log.written_count++;
    log.member_copied[job.member] = true;
    return {Outcome::copied, Fault::none, 0, false};
}

// Whether a copy waits for the name `dest_name`.
bool is_pending(const WriteCall& call, const char* dest_name)
{
    for (int n = 0; n < call.pending_count; ++n) {
        if (std::strcmp(call.pending[n].dest_name, dest_name) == 0) {
            return true;
        }
    }
    return false;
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
    case Fault::is_image:
        return "source is the image itself";
    case Fault::image:
        return image_reason();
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

void begin_write(CopyLog& log, WriteCall& call)
{
    log.call_start = log.written_count;
    call.dir_fd = -1;
    call.dir_id = {};
    call.dir_path[0] = '\0';
    call.pending_count = 0;
    call.window = kCallWindow;
    call.members = 0;
    call.error = 0;
    call.failed_dir[0] = '\0';
}

// Every sync first, then every rename: a rename between two syncs would
// make each sync commit the directory's change too.
void settle_copies(CopyLog& log, WriteCall& call, CopyHooks& hooks)
{
    const std::int64_t start_ms = os::monotonic_ms();
    os::FileId ids[kCallWindow];
    int errors[kCallWindow];
    for (int n = 0; n < call.pending_count; ++n) {
        errors[n] = sync_one(call.pending[n], ids[n]);
    }
    for (int n = 0; n < call.pending_count; ++n) {
        PendingCopy& p = call.pending[n];
        if (errors[n] == 0) {
            errors[n] = put_under_name(call.dir_fd, p.temp_name, p.dest_name);
        }
        if (errors[n] != 0) {
            give_up(call, p, hooks);
            hooks.settle_failed(p.member, system_failure(errors[n], false));
            continue;
        }
        log.written[log.written_count] = ids[n];
        log.member_copy[p.member] = log.written_count++;
        log.member_copied[p.member] = true;
    }
    // A wait this long wants the copies to be settled one by one, each
    // right after its line and its progress.
    if (call.pending_count > 0 && hooks.wants_progress() && os::monotonic_ms() - start_ms >= kSlowCopyMs) {
        call.window = 1;
    }
    call.pending_count = 0;
}

void take_back_call(CopyLog& log, const WriteCall& call)
{
    for (int k = 0; k < call.members; ++k) {
        log.member_copied[k] = false;
        log.member_copy[k] = -1;
    }
    log.written_count = log.call_start;
}

int end_write(CopyLog& log, WriteCall& call, CopyHooks& hooks)
{
    settle_copies(log, call, hooks);
    sync_held_directory(call);
    if (call.error != 0) {
        take_back_call(log, call);
    }
    return call.error;
}

CopyResult copy_member(const CopyJob& job, CopyBuffer buffer, CopyLog& log, WriteCall& call, CopyHooks& hooks)
{
    const int k = job.member;
    log.member_copied[k] = false;
    log.member_copy[k] = -1;
    log.member_source[k] = CopiedSource{};
    log.member_digest[k][0] = '\0';
    log.member_removed[k] = false;
    if (k + 1 > call.members) {
        call.members = k + 1;
    }

    char dest_dir[os::kPathBytes];
    char dest_name[os::kNameBytes];
    os::split_path(job.image != nullptr ? job.image : job.dest, dest_dir, dest_name);
    // A copy waiting for this name takes it first, so that the checks
    // below see it where it stands.
    if (is_pending(call, dest_name)) {
        settle_copies(log, call, hooks);
    }

    SourceGuard source;
    os::PathInfo info{};
    if (const StepEnd end = open_input(job, hooks, source, info)) {
        return *end;
    }
    if (info.kind != os::FileKind::regular) {
        return failure(Fault::not_regular, true);
    }
    const os::FileStamp& before = info.stamp;
    log.member_source[k] = {before.id, before.size, before.mtime_ns};
    if (job.image != nullptr && is_image_source(before.id)) {
        return failure(Fault::is_image, true);
    }

    if (const StepEnd end = check_destination(job, before.id, log)) {
        return *end;
    }
    if (log.written_count + call.pending_count >= model::kMaxCopies) {
        return failure(Fault::log_full, false);
    }

    TempGuard temp;
    if (const StepEnd end = open_output(job, dest_dir, info.permissions, log, call, hooks, temp)) {
        return *end;
    }
    hooks.copying(job.source, job.dest);

    os::advise_sequential(source.fd); // advice only: a refusal changes nothing
    Transfer t{source.fd, temp.fd, job.size, buffer, job.hash, hooks, job.hash == nullptr, false,
               os::monotonic_ms(), 0, 0, 0};
    if (job.hash != nullptr) {
        job.hash->begin();
    }
    if (const StepEnd end = move_bytes(t)) {
        return *end;
    }
    if (const StepEnd end = finish(before, source)) {
        return *end;
    }
    if (job.hash != nullptr) {
        job.hash->finish_hex(log.member_digest[k]); // "" when libcrypto failed
    }
    if (job.image != nullptr) {
        return put_copy_into_image(job, log, call, temp);
    }
    PendingCopy& pending = call.pending[call.pending_count++];
    pending.member = k;
    std::memcpy(pending.dest_name, dest_name, sizeof pending.dest_name);
    temp.park(pending);
    if (call.pending_count >= call.window) {
        settle_copies(log, call, hooks);
    }
    return {Outcome::copied, Fault::none, 0, false};
}

} // namespace transfer
