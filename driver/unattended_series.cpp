#include "driver/unattended_series.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "catalogue/catalog_line.h"
#include "catalogue/catalog_writer.h"
#include "driver/command_line.h"
#include "driver/unattended_lines.h"
#include "media/drive_settings.h"
#include "media/drives.h"
#include "model/allocation.h"
#include "model/proposal_walk.h"
#include "model/source_path.h"
#include "os/clock.h"
#include "os/tty.h"
#include "search/proposal.h"
#include "terminal/report.h"
#include "transfer/bremove.h"
#include "transfer/bwrite.h"

namespace driver {

namespace {

constexpr int kDrive = 1; // the unattended runs fill drive A:

// What went wrong in the run: any notice about a file counts.
bool has_failed = false;

void report_failure(const char* path, const char* reason)
{
    err_line("zeb: %s: %s", Shown(path).c_str(), Shown(reason).c_str());
    has_failed = true;
}

std::uint64_t units_on(const model::RunState& rs, int i, const media::DiskFormat& format)
{
    return media::units_of(rs.size[i], format.unit_bytes);
}

// Files still to place that an empty diskette of `format` holds.
int placeable_count(const model::RunState& rs, const media::DiskFormat& format)
{
    int count = 0;
    for (int i = 0; i < rs.n; ++i)
        count += model::is_unallocated(rs, i) && units_on(rs, i, format) <= format.units ? 1 : 0;
    return count;
}

// The files no diskette of `format` holds, once each; they are left where
// they are. Returns how many.
int list_too_big(const model::RunState& rs, const media::DiskFormat& format)
{
    int count = 0;
    char path[os::kPathBytes];
    for (int i = 0; i < rs.n; ++i) {
        if (!model::is_unallocated(rs, i) || units_on(rs, i, format) <= format.units)
            continue;
        ++count;
        err_line("zeb: %s: too big for a diskette of %" PRIu64 " units of %" PRIu64 " bytes (%" PRIu64 " units)",
                 Shown(model::source_path(rs, i, path, sizeof path) ? path : rs.f_name[i]).c_str(), format.units,
                 format.unit_bytes, units_on(rs, i, format));
    }
    return count;
}

// The first proposal for the diskette in work, as the dialogue's rebuild
// makes it: the empty one when even the smallest file does not fit.
void propose(model::RunState& rs)
{
    if (model::rebuild(rs) == model::Rebuilt::listed)
        search::first_proposal(rs.search);
    if (rs.search.out_of_dir_entries)
        err_line("zeb: diskette %d: no collection of files fits the %d free entr%s of its root directory", rs.d,
                 rs.search.free_dir_entries, rs.search.free_dir_entries == 1 ? "y" : "ies");
}

// The diskette's summary: its medium, the files it took, the units they
// take of those it had free.
void diskette_line(const model::RunState& rs, bool is_out)
{
    int files = 0;
    std::int64_t units = 0;
    model::for_each_member(rs, [&](int k, int i) {
        if (rs.copies.member_copied[k]) {
            ++files;
            units += rs.au[i];
        }
    });
    char name[os::kPathBytes];
    const Shown shown(media::getdcwd(kDrive, rs.d, name, sizeof name) ? name : "?");
    const char* format = "diskette %d: %s: %d files, %" PRId64 " of %" PRId64 " units";
    if (is_out)
        out_line(format, rs.d, shown.c_str(), files, units, rs.search.AL);
    else
        err_line(format, rs.d, shown.c_str(), files, units, rs.search.AL);
}

// One line per member: the diskette, the file's units and bytes, and its
// source path escaped as in the catalogue (and made safe on a terminal).
void plan_lines(const model::RunState& rs)
{
    char path[os::kPathBytes];
    static char escaped[catalogue::kEscapedPathMax + 1];
    model::for_each_member(rs, [&](int, int i) {
        if (!model::source_path(rs, i, path, sizeof path) ||
            catalogue::escape_field(path, escaped, sizeof escaped) == catalogue::kNoRoom) {
            report_failure(rs.f_name[i], std::strerror(ENAMETOOLONG));
            return;
        }
        const Shown safe(escaped);
        out_line("%d\t%" PRId64 "\t%" PRIu64 "\t%s", rs.d, rs.au[i], rs.size[i],
                 is_out_terminal() ? safe.c_str() : escaped);
    });
}

int final_status(int too_big)
{
    if (has_failed || has_out_failed())
        return kExitError;
    return too_big > 0 ? kExitLeftOver : 0;
}

// ---- The copy's voice ------------------------------------------------------

// Asks nothing: a failed open fails its file. On a terminal behind standard
// error, a progress line: the diskette, which file of how many, and the
// share of the diskette's bytes copied.
class SeriesVoice final : public transfer::WriteVoice {
public:
    void begin_diskette(const model::RunState& rs)
    {
        diskette_ = rs.d;
        total_bytes_ = 0;
        model::for_each_member(rs, [&](int k, int i) {
            member_bytes_[k] = rs.size[i];
            total_bytes_ += rs.size[i];
        });
        shown_ms_ = -1;
    }
    Retry retry(const char*, int, bool) override { return Retry::give_up; }
    void copying(int file_number, int file_count, const char*, const char*) override
    {
        done_bytes_ = 0;
        for (int k = 0; k + 1 < file_number; ++k)
            done_bytes_ += member_bytes_[k];
        show(file_number, file_count, 0);
    }
    bool wants_progress() override { return shows_progress(); }
    void progress(int file_number, int file_count, std::uint64_t on_medium, std::uint64_t) override
    {
        const std::int64_t now = os::monotonic_ms();
        if (shown_ms_ >= 0 && now - shown_ms_ < kProgressEveryMs)
            return;
        shown_ms_ = now;
        show(file_number, file_count, on_medium);
    }
    void file_done() override {}
    void temp_left(const char* path, int error) override
    {
        char reason[128];
        std::snprintf(reason, sizeof reason, "temporary copy cannot be removed: %s", std::strerror(error));
        report_failure(path, reason);
    }
    void no_buffer() override { report_failure("copy buffer", "not enough memory"); }
    void call_done() override { clear_progress(); }
    void stored(const char* name, const char* stored_name, const char* what) override
    {
        clear_progress();
        err_line("zeb: %s is stored as %s, %s", Shown(name).c_str(), Shown(stored_name).c_str(), what);
    }

private:
    void show(int file_number, int file_count, std::uint64_t on_medium)
    {
        if (!shows_progress())
            return;
        const std::uint64_t done = done_bytes_ + on_medium;
        const unsigned percent = total_bytes_ == 0 ? 100u : static_cast<unsigned>(done * 100 / total_bytes_);
        char text[96];
        std::snprintf(text, sizeof text, "zeb: diskette %d: file %d of %d, %u%%", diskette_, file_number, file_count,
                      percent);
        show_progress(text);
    }

    static constexpr std::int64_t kProgressEveryMs = 250;
    int diskette_ = 0;
    std::uint64_t member_bytes_[model::kMaxCopies] = {};
    std::uint64_t total_bytes_ = 0;
    std::uint64_t done_bytes_ = 0;
    std::int64_t shown_ms_ = -1;
};

// ---- The diskettes -----------------------------------------------------------

// Standard input and output both no terminal: nobody can say that the next
// diskette is in.
bool has_terminal() { return os::is_tty(os::kStdinFd) || os::is_tty(os::kStdoutFd); }

bool wait_for_enter(const model::RunState& rs)
{
    char name[os::kPathBytes];
    const Shown shown(media::getdcwd(kDrive, rs.d, name, sizeof name) ? name : "drive A:");
    clear_progress();
    char prompt[os::kPathBytes + 64];
    const int length = std::snprintf(prompt, sizeof prompt, "Insert diskette #%d in %s and press Enter ", rs.d,
                                     shown.c_str());
    os::write_all(os::kStderrFd, prompt, length > 0 ? static_cast<std::size_t>(length) : 0);
    const bool has_line = read_input_line();
    if (!os::is_tty(os::kStdinFd))
        os::write_all(os::kStderrFd, "\n", 1);
    if (!has_line)
        err_line("zeb: input ended");
    return has_line;
}

void tell_stale(const os::StaleTemps& stale, const char* where)
{
    if (stale.removed > 0)
        err_line("zeb: %s: removed %d stale temporary cop%s (%ld bytes)", Shown(where).c_str(), stale.removed,
                 stale.removed == 1 ? "y" : "ies", static_cast<long>(stale.bytes));
    if (stale.kept > 0)
        err_line("zeb: %s: %d stale temporary cop%s cannot be removed: %s", Shown(where).c_str(), stale.kept,
                 stale.kept == 1 ? "y" : "ies", std::strerror(stale.error));
}

// What the drive says of the diskette before its proposal (the same one
// put in again), in the run's own style.
void tell_notice(const char* notice)
{
    if (notice[0] == '\0')
        return;
    char line[sizeof(media::DriveSpace{}.notice)];
    std::snprintf(line, sizeof line, "%s", notice);
    line[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    err_line("zeb: %s", Shown(line).c_str());
}

// Diskette rs.d in the drive: a numbered medium with no room passed over,
// a diskette without room asked for again when someone can say it is in.
// False when the run cannot go on.
bool insert(model::RunState& rs, bool can_ask)
{
    for (;;) {
        const media::DriveSpace space = media::getdfree(kDrive, rs.d);
        char name[os::kPathBytes];
        const bool has_name = media::getdcwd(kDrive, rs.d, name, sizeof name);
        tell_stale(space.stale, has_name ? name : "drive A:");
        switch (space.status) {
        case media::DriveSpace::no_room:
            err_line("zeb: no space available on %s: passed over", Shown(space.message).c_str());
            media::pass_over(kDrive);
            continue;
        case media::DriveSpace::invalid:
            err_line("%s", space.message);
            return false;
        case media::DriveSpace::unfit:
            err_line("zeb: %s%s%s", space.message, space.remedy[0] != '\0' ? "; " : "", space.remedy);
            return false;
        case media::DriveSpace::ok:
            break;
        }
        if (space.free_units == 0) {
            err_line("zeb: no space available on %s", Shown(has_name ? name : "drive A:").c_str());
            if (can_ask && wait_for_enter(rs))
                continue;
            return false;
        }
        tell_notice(space.notice);
        rs.drive = kDrive;
        model::set_room(rs, space);
        return true;
    }
}

// The diskette's proposal written (moved) as the menu's w (m, y) does it.
void write_proposal(model::RunState& rs, bool is_move, SeriesVoice& voice)
{
    model::mark_all_copied(rs);
    if (rs.search.fn == 0)
        return;
    voice.begin_diskette(rs);
    transfer::bwrite(rs, {catalogue::catalog_hash(), nullptr, &voice});
    // The copies' lines first, as the dialogue's Move has them before its
    // question; then the sources removed are marked moved.
    catalogue::catalog_copies(rs);
    if (!is_move)
        return;
    transfer::remove_copied_sources(rs);
    catalogue::catalog_moved(rs);
}

void list_left_out(const model::RunState& rs)
{
    char path[os::kPathBytes];
    for (int i = 0; i < rs.n; ++i) {
        if (model::is_left_out(rs, i))
            err_line("zeb: %s: not placed: its copy failed",
                     Shown(model::source_path(rs, i, path, sizeof path) ? path : rs.f_name[i]).c_str());
    }
}

// A format the program's counters cannot take is a usage error: its line
// and false.
bool is_format_usable(const media::DiskFormat& format)
{
    const media::DriveSetting* d = media::drive_setting(kDrive);
    const media::DriveSpace judged =
        media::judge_space(kDrive, format.units, format.unit_bytes, media::virtual_format_text(*d), d->format_name);
    if (judged.status == media::DriveSpace::ok)
        return true;
    err_line("zeb: %s; %s", judged.message, judged.remedy);
    return false;
}

// A setting whose text cannot work is a usage error.
int refusal_of_names()
{
    const media::DriveSpace named = media::check_drive_names(kDrive);
    if (named.status != media::DriveSpace::invalid)
        return 0;
    err_line("%s", named.message);
    return kExitUsage;
}

// Why the series cannot start, as its exit status; 0 when it can.
int refusal_before_start()
{
    if (const int refused = refusal_of_names(); refused != 0)
        return refused;
    if (!media::drive_setting(kDrive)->is_numbered && !has_terminal()) {
        err_line("zeb: with no terminal to say that the next diskette is in, the drive must be numbered:"
                 " a run of # in --drive=PATH (e.g. --drive='disks/disk##.img')");
        return kExitUsage;
    }
    const media::DriveSpace checked = media::check_drive(kDrive);
    if (checked.status == media::DriveSpace::invalid) {
        err_line("%s", checked.message);
        return kExitError;
    }
    return 0;
}

} // namespace

int run_series(model::RunState& rs, bool is_move)
{
    has_failed = false;
    terminal::set_report_sink(report_failure);
    if (const int refused = refusal_before_start(); refused != 0)
        return refused;
    const bool can_ask = !media::drive_setting(kDrive)->is_numbered;
    media::DiskFormat format{};
    bool knows_format = media::new_diskette_format(kDrive, &format);
    if (knows_format && !is_format_usable(format))
        return kExitUsage;
    int too_big = knows_format ? list_too_big(rs, format) : 0;
    static SeriesVoice voice;
    while (!knows_format || placeable_count(rs, format) > 0) {
        if (rs.d > 1 && can_ask && !wait_for_enter(rs))
            return kExitError;
        if (!insert(rs, can_ask))
            return kExitError;
        if (!knows_format) {
            // Each diskette brings its own room: the first one's stands for all.
            format = media::DiskFormat{static_cast<std::uint64_t>(rs.search.AL),
                                       static_cast<std::uint64_t>(rs.AU_SIZE)};
            knows_format = true;
            too_big = list_too_big(rs, format);
            if (placeable_count(rs, format) == 0)
                break;
        }
        propose(rs);
        write_proposal(rs, is_move, voice);
        diskette_line(rs, true);
        model::accept(rs, model::FailedCopies::left_out);
        media::release_drives(); // the diskette may be taken out
    }
    list_left_out(rs);
    return final_status(too_big);
}

int run_plan(model::RunState& rs)
{
    has_failed = false;
    if (const int refused = refusal_of_names(); refused != 0)
        return refused;
    const media::DiskFormat format = media::virtual_format(*media::drive_setting(kDrive));
    if (!is_format_usable(format))
        return kExitUsage;
    const int too_big = list_too_big(rs, format);
    out_line("diskette\tunits\tbytes\tpath");
    rs.drive = kDrive;
    const media::DriveSpace empty = media::fresh_space(kDrive);
    while (placeable_count(rs, format) > 0) {
        model::set_room(rs, empty);
        propose(rs);
        model::mark_all_copied(rs);
        plan_lines(rs);
        diskette_line(rs, false);
        model::accept(rs);
    }
    return final_status(too_big);
}

} // namespace driver
