#include "transfer/bwrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/drives.h"
#include "model/proposal_walk.h"
#include "model/source_path.h"
#include "os/clock.h"
#include "os/paths.h"
#include "terminal/console.h"
#include "terminal/report.h"
#include "transfer/copy_file.h"

namespace transfer {

namespace {

// The dialogue's voice: the console.
class ConsoleVoice final : public WriteVoice {
public:
    // One line naming the file and the reason, then the prompt; only
    // lower-case n declines.
    Retry retry(const char* path, int error, bool is_input) override
    {
        terminal::report(path, std::strerror(error));
        if (is_input) {
            terminal::cprintf("\n   Cannot open input file. Retry? (y/n) ");
        } else {
            terminal::cprintf("\n   Cannot open output file. Retry? (y/n) ");
        }
        return terminal::getche() != 'n' ? Retry::again : Retry::end_program;
    }
    void copying(int, int, const char* source, const char* dest) override
    {
        terminal::cprintf("\nCopying %s to %s", source, dest);
        shown_ms_ = -1;
    }
    bool wants_progress() override { return terminal::shows_transients(); }
    // " 37%", and " 3/12" with more than one file, a few times a second.
    void progress(int file_number, int file_count, std::uint64_t on_medium, std::uint64_t size) override
    {
        const std::int64_t now = os::monotonic_ms();
        if (shown_ms_ >= 0 && now - shown_ms_ < kProgressEveryMs) {
            return;
        }
        shown_ms_ = now;
        const unsigned percent = size == 0 ? 100u : static_cast<unsigned>(on_medium * 100 / size);
        char text[48];
        if (file_count > 1) {
            std::snprintf(text, sizeof text, " %3u%% %d/%d", percent, file_number, file_count);
        } else {
            std::snprintf(text, sizeof text, " %3u%%", percent);
        }
        terminal::show_transient(text);
    }
    void file_done() override
    {
        terminal::clear_transient();
        shown_ms_ = -1;
    }
    void temp_left(const char* path, int error) override
    {
        terminal::cprintf("\n   Temporary copy %s cannot be removed: %s", path, std::strerror(error));
    }
    void no_buffer() override
    {
        terminal::cprintf("   Not enough memory to allocate buffer\n");
        terminal::exit_program(1);
    }
    void call_done() override { terminal::cprintf("\n"); }
    void stored(const char* name, const char* stored_name, const char* what) override
    {
        terminal::clear_transient();
        terminal::cprintf("\n   %s is stored as %s, %s", name, stored_name, what);
    }

private:
    static constexpr std::int64_t kProgressEveryMs = 250;
    std::int64_t shown_ms_ = -1; // when the indicator was last put up, -1: not shown
};

class CallHooks;
void finish_call(WriteCall& call, CallHooks& hooks);

// The copy's hooks for one call, passing on to the voice.
class CallHooks : public CopyHooks {
public:
    bool retry_input(const char* path, int error) override { return retry(path, error, true); }
    bool retry_output(const char* path, int error) override { return retry(path, error, false); }
    bool retry(const char* path, int error, bool is_input)
    {
        const WriteVoice::Retry answer = voice->retry(path, error, is_input);
        if (answer == WriteVoice::Retry::end_program) {
            end_program();
        }
        return answer == WriteVoice::Retry::again;
    }
    // A declined retry ends the program; the copies made before stay, so
    // they are finished as at the call's end and handed on as the call's.
    [[noreturn]] void end_program()
    {
        for (int k = file_number - 1; k < members; ++k) {
            rs->copies.member_copied[k] = false;
        }
        finish_call(*call, *this);
        if (support->before_exit != nullptr) {
            support->before_exit(*rs);
        }
        terminal::exit_program(1);
    }
    void copying(const char* source, const char* dest) override
    {
        voice->copying(file_number, file_count, source, dest);
    }
    bool wants_progress() override { return voice->wants_progress(); }
    void progress(std::uint64_t on_medium, std::uint64_t size) override
    {
        voice->progress(file_number, file_count, on_medium, size);
    }
    void file_done() { voice->file_done(); }
    // Member k is the call's file k + 1.
    void settle_progress(int member, std::uint64_t on_medium, std::uint64_t size) override
    {
        voice->progress(member + 1, file_count, on_medium, size);
    }
    int file_number = 0; // of the file being copied, from 1
    int file_count = 0;
    int members = 0; // entries of the copy log this call decides
    model::RunState* rs = nullptr;
    media::Medium* medium = nullptr;
    WriteCall* call = nullptr;
    const WriteSupport* support = nullptr;
    WriteVoice* voice = nullptr;
    const int* files = nullptr; // the proposal's members, by k
    // Kept for the line after the copy's own failure line.
    void temp_left(const char* dir, const char* temp_name, int error) override
    {
        std::snprintf(left_dir, sizeof left_dir, "%s", dir);
        std::snprintf(left_name, sizeof left_name, "%s", temp_name);
        left_error = error;
    }
    void report_left()
    {
        if (left_error == 0) {
            return;
        }
        char path[os::kPathBytes];
        voice->temp_left(os::merge_path(path, sizeof path, left_dir, left_name) ? path : left_name, left_error);
        left_error = 0;
    }
    // A copy the call could not sync or name: its line, then the file left.
    void settle_failed(int member, const CopyResult& result) override;
    // A name the medium could not foresee: one line says what it became.
    void stored_as(int member, const char* stored) override
    {
        voice->stored(rs->f_name[files[member]], stored, "the name mtools gave it");
    }

private:
    char left_dir[os::kPathBytes] = ""; // a copy: the medium's may go with the call
    char left_name[os::kTempNameBytes] = "";
    int left_error = 0;
};

void CallHooks::settle_failed(int member, const CopyResult& result)
{
    char dest[os::kPathBytes];
    const int i = files[member];
    voice->file_done();
    terminal::report(medium->shown_name(rs->f_name[i], dest, sizeof dest) ? dest : rs->f_name[i],
                     reason_text(result));
    report_left();
}

// The copy goes under the name the medium gives it: a DOS name shows in the
// Copying line; a name the medium keeps otherwise than given is said in a
// line of its own, never changed silently.
void copy_one(model::RunState& rs, int k, int i, CopyBuffer buffer, WriteCall& call, CallHooks& hooks)
{
    char dest[os::kPathBytes];
    char source[os::kPathBytes];
    rs.copies.member_copied[k] = false;
    const media::StoredName stored = hooks.medium->name_for(rs.f_name[i]);
    const char* name = stored.kind == media::StoredName::Kind::refused ? rs.f_name[i] : stored.name;
    if (!hooks.medium->shown_name(name, dest, sizeof dest) || !model::source_path(rs, i, source, sizeof source)) {
        terminal::report(rs.f_name[i], std::strerror(ENAMETOOLONG));
        return;
    }
    if (stored.kind == media::StoredName::Kind::refused) {
        terminal::report(dest, media::failure_text(stored.why));
        return;
    }
    const CopyJob job{source, dest, name, rs.size[i], k, hooks.support->hash};
    const CopyResult result = call.copy_member(job, buffer);
    hooks.file_done();
    if (result.outcome == Outcome::failed) {
        terminal::report(result.about_source ? source : dest, reason_text(result));
    } else if (stored.kind == media::StoredName::Kind::told) {
        hooks.voice->stored(rs.f_name[i], name, "the name FAT lists for it");
    }
    hooks.report_left();
}

// Before any source can be deleted: the copies on the medium for good. A
// failure takes the call's copies back. A temporary copy the end could not
// remove is named after it.
void finish_call(WriteCall& call, CallHooks& hooks)
{
    media::CallEnd end{};
    if (!call.end(end)) {
        terminal::report(end.where, media::failure_text(end.why));
    }
    hooks.report_left();
}

} // namespace

void bwrite(model::RunState& rs, const WriteSupport& support)
{
    static ConsoleVoice console_voice;
    WriteVoice& voice = support.voice != nullptr ? *support.voice : console_voice;
    const ChunkBuffer chunk = chunk_buffer(rs.AU_SIZE);
    int files[model::kMaxCopies];
    const int fn = rs.search.fn < model::kMaxCopies ? rs.search.fn : model::kMaxCopies;
    if (!chunk.bytes) {
        voice.no_buffer();
        for (int k = 0; k < fn; ++k) {
            rs.copies.member_copied[k] = false;
        }
        return;
    }
    const CopyBuffer buffer = chunk.view();

    const int found = model::proposal_members(rs, files);
    static WriteCall call; // static storage: one call at a time
    CallHooks hooks;
    hooks.file_count = found;
    hooks.rs = &rs;
    hooks.call = &call;
    hooks.support = &support;
    hooks.voice = &voice;
    hooks.files = files;
    hooks.members = fn;
    hooks.medium = media::medium_of(rs.drive, rs.d);
    bool can_copy = found > 0 && hooks.medium != nullptr;
    if (can_copy) {
        const media::Failure begun = call.begin(*hooks.medium, rs.copies, hooks);
        can_copy = !media::is_failure(begun);
        if (!can_copy) {
            terminal::report(hooks.medium->path(), media::failure_text(begun));
            hooks.report_left();
        }
    }
    for (int k = 0; k < found; ++k) {
        hooks.file_number = k + 1;
        if (can_copy) {
            copy_one(rs, k, files[k], buffer, call, hooks);
        } else {
            rs.copies.member_copied[k] = false;
        }
    }
    for (int k = found; k < fn; ++k) {
        rs.copies.member_copied[k] = false;
    }
    if (can_copy) {
        finish_call(call, hooks);
    }
    voice.call_done();
}

} // namespace transfer
