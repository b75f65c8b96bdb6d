/*
 * Copies one file onto a medium in checked steps and enters the outcome in the log. copy_member
 * opens the source, tests the destination name against the log, has move_bytes fill a file the
 * medium hands out, compares the source's stamp and puts the file; a step that ends the copy
 * returns its result as a StepEnd. The medium answers through the listener methods, and kept turns
 * a put copy into a log entry. The order is begin, copy_member for each member, then end, which
 * sets the log back to call_start on failure.
 */
#include "transfer/copy_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "os/file_io.h"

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
    return {Outcome::failed, fault, 0, about_source, media::no_failure()};
}

CopyResult system_failure(int error, bool about_source)
{
    return {Outcome::failed, Fault::system, error, about_source, media::no_failure()};
}

// The medium's own words when it has them, else its errno as the copy's.
CopyResult medium_failure(const media::Failure& why)
{
    if (why.text[0] == '\0')
        return system_failure(why.error, false);
    return {Outcome::failed, Fault::medium, 0, false, why};
}

// The medium's file for the copy, dropped on every way out but being put.
class CopyFileGuard {
public:
    explicit CopyFileGuard(media::Medium& medium) : medium_(medium) {}
    CopyFileGuard(const CopyFileGuard&) = delete;
    CopyFileGuard& operator=(const CopyFileGuard&) = delete;
    // Runs after a successful put and after a failed open too, so a medium's drop has to accept a
    // file in either state.
    ~CopyFileGuard() { medium_.drop(file); }
    media::CopyFile file{0, os::UniqueFd(), ""};

private:
    media::Medium& medium_;
};

int find_written(const CopyLog& log, const media::CopyId& id)
{
    // Entries from written_count on are ignored, which is how copies that were taken back stop
    // counting.
    for (int w = 0; w < log.written_count; ++w) {
        if (log.written[w] == id)
            return w;
    }
    return -1;
}

bool is_selected(const CopyLog& log, const media::CopyId& id)
{
    if (id.kind != media::CopyId::Kind::file)
        return false;
    for (int j = 0; j < log.selected_count; ++j) {
        if (log.selected[j] == id.file)
            return true;
    }
    return false;
}

// The name holds `there`: free unless this run wrote it; counted when it
// holds this call's copy of the very same source.
StepEnd check_written(const CopyJob& job, const os::FileId& source, const media::CopyId& there, CopyLog& log)
{
    const int copy = find_written(log, there);
    if (copy < 0)
        return kGoOn;
    // Looks at lower members alone, so a repeat is found when members are copied in ascending
    // order. If member 1 made copy 7 and member 4 has the same source and name, member 4 shares
    // index 7 along with the stored name and digest, and no bytes are moved.
    for (int j = 0; j < job.member; ++j) {
        const CopiedSource& earlier = log.member_source[j];
        if (log.member_copied[j] && log.member_copy[j] == copy && earlier.id == source) {
            log.member_copy[job.member] = copy;
            log.member_copied[job.member] = true;
            std::memcpy(log.member_name[job.member], log.member_name[j], sizeof log.member_name[j]);
            std::memcpy(log.member_digest[job.member], log.member_digest[j], sizeof log.member_digest[j]);
            return CopyResult{Outcome::counted, Fault::none, 0, false, media::no_failure()};
        }
    }
    // With call_start 5, a copy at index 6 was made in this call and one at index 3 in an earlier
    // one.
    return failure(copy >= log.call_start ? Fault::written_in_call : Fault::written_earlier, false);
}

// kGoOn when the destination name may take the copy; counted when it holds
// this call's copy of the very same source (a file selected twice).
StepEnd check_destination(const CopyJob& job, const os::FileId& source, media::Medium& medium, CopyLog& log)
{
    const media::NameAt there = medium.look_up(job.name);
    if (there.kind == media::NameAt::Kind::refused)
        return medium_failure(there.why);
    if (there.kind == media::NameAt::Kind::free)
        return kGoOn;
    // Tested before is_selected, which would give a source that is also in the selected list the
    // less exact reason.
    if (there.id.kind == media::CopyId::Kind::file && there.id.file == source)
        return failure(Fault::is_source, false);
    if (is_selected(log, there.id))
        return failure(Fault::selected_there, false);
    return check_written(job, source, there.id, log);
}

StepEnd open_input(const CopyJob& job, CopyHooks& hooks, os::SourceFile& source)
{
    // There is no limit on the tries: the loop ends when the open succeeds or the hook declines.
    for (;;) {
        source = os::open_source(job.source);
        if (source.error == 0)
            return kGoOn;
        if (!hooks.retry_input(job.source, source.error))
            return system_failure(source.error, true);
    }
}

StepEnd open_output(const CopyJob& job, unsigned source_permissions, media::Medium& medium, CopyHooks& hooks,
                    media::CopyFile& file)
{
    for (;;) {
        file = medium.open_copy(job.name, source_permissions);
        if (file.error == 0)
            return kGoOn;
        if (!hooks.retry_output(job.dest, file.error))
            return system_failure(file.error, false);
    }
}

CopyResult from_bytes(const ByteResult& moved)
{
    switch (moved.fault) {
    case ByteFault::none:
        break;
    case ByteFault::system:
        return system_failure(moved.error, moved.about_source);
    case ByteFault::shorter:
        return failure(Fault::shorter, true);
    case ByteFault::longer:
        return failure(Fault::longer, true);
    }
    // Reached with ByteFault::none alone, which copy_member rules out before it calls.
    return failure(Fault::none, false);
}

// After the bytes: the source unchanged while it was read, and closed.
StepEnd finish(const os::FileStamp& before, os::SourceFile& source)
{
    const os::PathInfo after = os::stat_file(source.fd.get());
    if (after.error != 0)
        return system_failure(after.error, true);
    if (after.stamp.size != before.size || after.stamp.mtime_ns != before.mtime_ns)
        return failure(Fault::changed, true);
    // Closed here rather than left to the destructor, which could not return the error.
    if (const int error = source.fd.close(); error != 0)
        return system_failure(error, true);
    return kGoOn;
}

} // namespace

// The text of a system fault comes from strerror, so use it before another strerror call can
// overwrite it.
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
    case Fault::medium:
        return media::failure_text(result.why);
    case Fault::selected_there:
        return "a file selected for copying stands there";
    case Fault::written_earlier:
        return "a copy made earlier in this run stands there";
    case Fault::written_in_call:
        return "a file of this name was already copied";
    case Fault::log_full:
        return "too many copies in one run";
    }
    // The switch has no default, so a compiler that warns about unhandled enum values points at a
    // new Fault without a text.
    return "unknown fault";
}

std::size_t chunk_bytes(std::int64_t unit_bytes)
{
    // Dividing the limit instead of multiplying the unit keeps the test itself from overflowing. A
    // unit of 2048 gives 40960; where size_t has 32 bits, units above 214748364 give 0.
    if (unit_bytes <= 0 ||
        static_cast<std::uint64_t>(unit_bytes) > std::numeric_limits<std::size_t>::max() / kChunkUnits) {
        return 0;
    }
    return kChunkUnits * static_cast<std::size_t>(unit_bytes);
}

ChunkBuffer chunk_buffer(std::int64_t unit_bytes)
{
    const std::size_t size = chunk_bytes(unit_bytes);
    // When malloc fails, `size` keeps its value and `bytes` alone is null, so callers must test
    // `bytes`.
    return ChunkBuffer{{size != 0 ? static_cast<char*>(std::malloc(size)) : nullptr, std::free}, size};
}

media::Failure WriteCall::begin(media::Medium& medium, CopyLog& log, CopyHooks& hooks)
{
    medium_ = &medium;
    log_ = &log;
    hooks_ = &hooks;
    members_ = 0;
    in_flight_ = 0;
    log.call_start = log.written_count;
    // The members are set before this call because the medium receives this object as its
    // listener, and the callbacks go through log_ and hooks_.
    const media::Failure begun = medium.begin_call(*this);
    is_begun_ = !media::is_failure(begun);
    return begun;
}

void WriteCall::kept(int member, const media::CopyId& id)
{
    CopyLog& log = *log_;
    // No bounds test is needed here: copy_member reserved the entry through in_flight_, and moving
    // one copy from in_flight_ to written_count leaves their sum as it was. With written_count at
    // 7, the copy gets index 7 and the count becomes 8.
    log.written[log.written_count] = id;
    log.member_copy[member] = log.written_count++;
    log.member_copied[member] = true;
    --in_flight_;
}

void WriteCall::named(int member, const char* stored)
{
    std::snprintf(log_->member_name[member], sizeof log_->member_name[member], "%s", stored);
    hooks_->stored_as(member, stored);
}

void WriteCall::lost(int member, const media::Failure& why)
{
    // Gives the reserved log entry back. member_copied is still false from the start of
    // copy_member, so the log needs no other change.
    --in_flight_;
    hooks_->settle_failed(member, medium_failure(why));
}

void WriteCall::temp_left(const char* dir, const char* name, int error) { hooks_->temp_left(dir, name, error); }

bool WriteCall::is_watched() { return hooks_->wants_progress(); }

const char* WriteCall::digest(int member) { return log_->member_digest[member]; }

void WriteCall::progress(int member, std::uint64_t on_medium, std::uint64_t size)
{
    hooks_->settle_progress(member, on_medium, size);
}

// Needs an earlier begin for log_. It changes the log and leaves the medium alone: with call_start
// 5 and written_count 8, entries 5 to 7 are forgotten while those of earlier calls stay.
void WriteCall::take_back()
{
    CopyLog& log = *log_;
    for (int k = 0; k < members_; ++k) {
        log.member_copied[k] = false;
        log.member_copy[k] = -1;
    }
    log.written_count = log.call_start;
}

bool WriteCall::end(media::CallEnd& end)
{
    if (!is_begun_)
        return true;
    // Cleared before end_call, so a call is ended once; a further end, like one after a failed
    // begin, returns true and leaves `end` untouched.
    is_begun_ = false;
    if (medium_->end_call(end))
        return true;
    take_back();
    return false;
}

CopyResult WriteCall::copy_member(const CopyJob& job, CopyBuffer buffer)
{
    CopyLog& log = *log_;
    media::Medium& medium = *medium_;
    const int k = job.member;
    // Reset before the first early return, so a member that fails at any step below does not keep
    // the state of an earlier call.
    log.member_copied[k] = false;
    log.member_copy[k] = -1;
    log.member_source[k] = CopiedSource{};
    log.member_digest[k][0] = '\0';
    log.member_removed[k] = false;
    std::snprintf(log.member_name[k], sizeof log.member_name[k], "%s", job.name);
    // Raised before anything can fail, so take_back also covers members that were merely counted.
    // Member 4 makes it 5, and a later member 2 leaves it there.
    if (k + 1 > members_)
        members_ = k + 1;
    // A copy waiting for this name takes it first, so that the checks
    // below see it where it stands.
    medium.settle_name(job.name);

    os::SourceFile source{};
    if (const StepEnd end = open_input(job, *hooks_, source))
        return *end;
    if (source.info.kind != os::FileKind::regular)
        return failure(Fault::not_regular, true);
    const os::FileStamp before = source.info.stamp;
    log.member_source[k] = {before.id, before.size, before.mtime_ns};
    if (medium.is_backing_file(before.id))
        return failure(Fault::is_image, true);
    if (const StepEnd end = check_destination(job, before.id, medium, log))
        return *end;
    // A copy in flight has no entry in `written` yet but takes one when it is kept, so it counts
    // against the limit already.
    if (log.written_count + in_flight_ >= model::kMaxCopies)
        return failure(Fault::log_full, false);

    // Stands before the open, so each return below drops whatever the medium handed out.
    CopyFileGuard copy(medium);
    if (const StepEnd end = open_output(job, source.info.permissions, medium, *hooks_, copy.file))
        return *end;
    hooks_->copying(job.source, job.dest);
    os::advise_sequential(source.fd.get()); // advice only: a refusal changes nothing
    if (job.hash != nullptr)
        job.hash->begin();
    // Passes the size recorded at selection, not the one just read from the open file, so a source
    // that grew or shrank since then ends as longer or shorter.
    const ByteResult moved =
        move_bytes(source.fd.get(), copy.file.fd.get(), job.size, buffer, job.hash, *hooks_, copy.file.is_scratch);
    if (moved.fault != ByteFault::none)
        return from_bytes(moved);
    // Comes before put, so that a source found changed never reaches the destination name.
    if (const StepEnd end = finish(before, source))
        return *end;
    // Filled in before put, because the medium can ask for it through digest() from then on.
    if (job.hash != nullptr)
        job.hash->finish_hex(log.member_digest[k]); // "" when libcrypto failed
    // Raised before put because the medium may call kept from inside it, and kept lowers the count
    // again.
    ++in_flight_;
    const media::Failure put = medium.put(k, copy.file, job.name, before.mtime_ns);
    if (media::is_failure(put)) {
        // The returned failure settles this copy, so the medium must not report it through lost as
        // well, or the count would drop twice.
        --in_flight_;
        return medium_failure(put);
    }
    return {Outcome::copied, Fault::none, 0, false, media::no_failure()};
}

} // namespace transfer
