#include "catalogue/catalog_check.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "catalogue/catalog_index.h"
#include "catalogue/catalog_reader.h"
#include "catalogue/copy_compare.h"
#include "media/fat_volume.h"
#include "media/image_read_out.h"
#include "media/image_root.h"
#include "media/root_listing.h"
#include "media/numbered_name.h"
#include "os/clock.h"
#include "os/directories.h"
#include "os/paths.h"

namespace catalogue {

namespace {

constexpr std::size_t kShownPathBytes = 2 * os::kPathBytes + 2 * os::kNameBytes; // escaped, "::" between
constexpr std::size_t kMessageBytes = kShownPathBytes + 256;
constexpr std::int64_t kProgressEveryMs = 100;

// Consecutive copies that are not reachable for the same reason at the
// same place: one line of output for them.
struct UnreachableGroup {
    std::uint64_t count;
    Disk disk;
    char drive;
    char place[os::kPathBytes];
    char reason[160];
};

struct Counts {
    std::uint64_t files, intact, missing, unreadable, differing, unreachable;
};

struct Progress {
    std::uint64_t total; // copies to check, when counted
    std::uint64_t done;
    std::int64_t start_ms;
    std::int64_t shown_ms; // -1: not shown
};

struct CheckState {
    const CheckRequest* request;
    CheckOutput* out;
    char at[os::kPathBytes]; // request->at made full
    bool is_counting;        // the pass that counts the copies for the progress
    bool is_matched[kMaxDisketteRanges];
    Counts counts;
    Progress progress;
    UnreachableGroup pending;
    // What stands at the last place looked at, so a diskette's copies stat it once.
    char volume_path[os::kPathBytes];
    os::VolumeInfo volume;
    // The image looked at last: its FAT volume, and its files once read out.
    char image_path[os::kPathBytes];
    media::FatVolume image_volume;
    media::ImageReadOut image;
    bool is_listed;    // its root read into the root listing
    unsigned listing;  // that listing's generation
    char message[kMessageBytes];
    char copy_path[kShownPathBytes];
    char escaped[2 * os::kPathBytes];
    char escaped_name[2 * os::kNameBytes];
};

CheckState& state()
{
    static CheckState s;
    return s;
}

// The buffers are sized for the longest escaped path; should a message still
// not fit, its end says so rather than passing for whole.
void mark_if_cut(char* message, std::size_t size, int length)
{
    if (length >= 0 && static_cast<std::size_t>(length) >= size)
        std::memcpy(message + size - 4, "...", 4);
}

void end_progress()
{
    CheckState& s = state();
    if (s.progress.shown_ms >= 0)
        s.out->end_progress();
    s.progress.shown_ms = -1;
}

void emit(const char* line)
{
    end_progress();
    state().out->report(line);
}

void emit_error(const char* line)
{
    end_progress();
    state().out->error(line);
}

void flush_unreachable()
{
    CheckState& s = state();
    UnreachableGroup& g = s.pending;
    if (g.count == 0)
        return;
    const int length = std::snprintf(s.message, sizeof s.message,
                                     "zeb: check: not reachable: %s (diskette %" PRIu32 ", drive %c:, %" PRIu64
                                     " %s): %s",
                                     shown(g.place, s.escaped, sizeof s.escaped), g.disk.diskette, g.drive, g.count,
                                     g.count == 1 ? "file" : "files", g.reason);
    mark_if_cut(s.message, sizeof s.message, length);
    g.count = 0;
    emit(s.message);
}

void note_unreachable(const CatalogLine& line, const Disk& disk, const char* place, const char* reason)
{
    CheckState& s = state();
    UnreachableGroup& g = s.pending;
    ++s.counts.unreachable;
    if (g.count > 0 && g.disk == disk && std::strcmp(g.place, place) == 0 && std::strcmp(g.reason, reason) == 0) {
        ++g.count;
        return;
    }
    flush_unreachable();
    g.count = 1;
    g.disk = disk;
    g.drive = line.drive;
    std::snprintf(g.place, sizeof g.place, "%s", place);
    std::snprintf(g.reason, sizeof g.reason, "%s", reason);
}

// The copy's path for the output, escaped; the place and the name stay
// apart on disk. In a diskette image IMAGE::NAME, as the copy showed it.
const char* copy_shown(const char* place, const char* name, bool is_image)
{
    CheckState& s = state();
    const char* dir = shown(place, s.escaped, sizeof s.escaped);
    const char* escaped_name = shown(name, s.escaped_name, sizeof s.escaped_name);
    const std::size_t dir_length = std::strlen(dir);
    const bool has_slash = dir_length > 0 && dir[dir_length - 1] == '/';
    const char* between = is_image ? "::" : has_slash ? "" : "/";
    std::snprintf(s.copy_path, sizeof s.copy_path, "%s%s%s", dir, between, escaped_name);
    return s.copy_path;
}

void report_verdict(const CatalogLine& line, const char* place, bool is_image, const CopyVerdict& v)
{
    CheckState& s = state();
    Counts& c = s.counts;
    switch (v.finding) {
    case CopyVerdict::intact: ++c.intact; return;
    case CopyVerdict::missing: ++c.missing; break;
    case CopyVerdict::unreadable: ++c.unreadable; break;
    case CopyVerdict::differing: ++c.differing; break;
    }
    flush_unreachable();
    const int length = std::snprintf(s.message, sizeof s.message, "zeb: check: %s: %s%s%s", v.what,
                                     copy_shown(place, line.name, is_image), v.detail[0] != '\0' ? ": " : "",
                                     v.detail);
    mark_if_cut(s.message, sizeof s.message, length);
    emit(s.message);
}

// Where the line's copy is looked for: its destination, or --at, numbered.
bool place_of(const CatalogLine& line, char (&out)[os::kPathBytes])
{
    const CheckState& s = state();
    if (s.request->at == nullptr) {
        std::snprintf(out, sizeof out, "%s", line.destination);
        return true;
    }
    if (!media::is_numbered(s.at)) {
        std::snprintf(out, sizeof out, "%s", s.at);
        return true;
    }
    return media::numbered_name(s.at, line.has_number ? line.number : line.diskette, out, sizeof out);
}

const os::VolumeInfo& volume_at(const char* place)
{
    CheckState& s = state();
    if (std::strcmp(s.volume_path, place) != 0) {
        std::snprintf(s.volume_path, sizeof s.volume_path, "%s", place);
        s.volume = os::volume_of(place);
    }
    return s.volume;
}

// Why the FAT medium at the place holds another diskette than the line's,
// or "" when it may hold this one.
void judge_serial(const CatalogLine& line, const Disk& disk, const media::VolumeName& there, char* why,
                  std::size_t why_size)
{
    why[0] = '\0';
    if (!there.has_serial)
        return;
    char serial[media::kSerialTextBytes];
    media::serial_text(there.serial, serial);
    Disk owner{};
    switch (owner_of(there.serial, &owner)) {
    case SerialOwner::one:
        if (owner == disk)
            return;
        if (owner.diskette == disk.diskette)
            std::snprintf(why, why_size, "holds diskette %" PRIu32 " of another run", owner.diskette);
        else
            std::snprintf(why, why_size, "holds diskette %" PRIu32 ", not %" PRIu32, owner.diskette, disk.diskette);
        return;
    case SerialOwner::several:
        if (line.has_serial && line.serial != there.serial)
            std::snprintf(why, why_size, "holds another diskette (serial %s)", serial);
        return;
    case SerialOwner::none:
        if (line.has_serial)
            std::snprintf(why, why_size, "holds no diskette of this catalogue (serial %s)", serial);
        return;
    }
}

// The image at `place`, looked at once for the copies that follow there.
const media::FatVolume& visit_image(const char* place)
{
    CheckState& s = state();
    if (std::strcmp(s.image_path, place) != 0) {
        std::snprintf(s.image_path, sizeof s.image_path, "%s", place);
        s.image_volume = media::read_fat_volume(place);
        s.image.drop();
    }
    return s.image_volume;
}

// The catalogue has each name as the root stored it, so only that name,
// byte for byte, is the copy: a file FAT finds under another spelling (its
// case, its short name) is told as such rather than taken for it.
bool is_listed_otherwise(const char* name, CopyVerdict& v)
{
    const CheckState& s = state();
    if (!s.is_listed || s.listing != media::root_listing_generation())
        return false;
    media::RootEntry entry{};
    media::find_in_root_listing(name, &entry);
    if (!entry.is_there || entry.is_directory || (!entry.is_alias && std::strcmp(entry.stored, name) == 0))
        return false;
    v.finding = CopyVerdict::differing;
    v.what = "name differs";
    std::snprintf(v.detail, sizeof v.detail, "the image lists it as %s", entry.stored);
    return true;
}

void check_in_image(const CatalogLine& line, const Disk& disk, const char* place)
{
    CheckState& s = state();
    const media::FatVolume& volume = visit_image(place);
    if (volume.status != media::FatVolume::ok) {
        CopyVerdict v{CopyVerdict::unreadable, "cannot read", ""};
        if (volume.status == media::FatVolume::failed)
            std::snprintf(v.detail, sizeof v.detail, "%s", std::strerror(volume.error));
        else
            std::snprintf(v.detail, sizeof v.detail, "no FAT12 or FAT16 image (%s)",
                          volume.fault == media::BootSectorFault::none ? "shorter than its file system"
                                                                        : media::boot_sector_fault_text(volume.fault));
        report_verdict(line, place, true, v);
        return;
    }
    char why[160];
    judge_serial(line, disk, volume.name, why, sizeof why);
    if (why[0] != '\0') {
        note_unreachable(line, disk, place, why);
        return;
    }
    if (s.image.image()[0] == '\0') { // not read out since the image was looked at
        s.image.read(place); // a failure is each copy's finding
        s.is_listed = media::list_image_root(place).kind == media::ImageStatus::ok;
        s.listing = media::root_listing_generation();
    }
    CopyVerdict v{};
    if (is_listed_otherwise(line.name, v))
        report_verdict(line, place, true, v);
    else
        report_verdict(line, place, true, compare_read_out(line, s.image));
}

// In a check of every diskette, a destination that a later diskette used
// again holds that one: the copies of this one are not reachable there.
bool is_used_again(const CatalogLine& line, const Disk& disk, Disk* later)
{
    const CheckState& s = state();
    if (s.request->at != nullptr || s.request->diskettes.count > 0)
        return false;
    return last_use_of(line.destination, later) && *later != disk;
}

void check_copy(const CatalogLine& line, const Disk& disk)
{
    CheckState& s = state();
    ++s.counts.files;
    char place[os::kPathBytes];
    char why[160];
    Disk later{};
    if (!place_of(line, place)) {
        note_unreachable(line, disk, s.at, "its numbered name is longer than a path");
        return;
    }
    if (is_used_again(line, disk, &later)) {
        std::snprintf(why, sizeof why, "used again by diskette %" PRIu32, later.diskette);
        note_unreachable(line, disk, place, why);
        return;
    }
    const os::VolumeInfo& volume = volume_at(place);
    // A drive's device node stands on the file system of /dev, which says
    // nothing of the diskette in it: its serial does.
    const bool is_device = volume.kind == os::FileKind::block_device;
    if (volume.error != 0)
        note_unreachable(line, disk, place, std::strerror(volume.error));
    else if (s.request->at == nullptr && !is_device &&
             (volume.id.dev != line.volume.dev || volume.id.fsid != line.volume.fsid))
        note_unreachable(line, disk, place, "another file system is there now");
    else if (volume.kind == os::FileKind::regular || is_device)
        check_in_image(line, disk, place);
    else if (volume.kind == os::FileKind::directory)
        report_verdict(line, place, false, compare_in_directory(line, place));
    else
        note_unreachable(line, disk, place, "neither a directory nor an image");
}

void show_progress(const Disk& disk)
{
    CheckState& s = state();
    Progress& p = s.progress;
    ++p.done;
    if (!s.out->wants_progress())
        return;
    const std::int64_t now = os::monotonic_ms();
    if (now - p.start_ms < kProgressAfterMs || (p.shown_ms >= 0 && now - p.shown_ms < kProgressEveryMs))
        return;
    char text[128];
    std::snprintf(text, sizeof text, "zeb: check: diskette %" PRIu32 ": %" PRIu64 " of %" PRIu64 " files",
                  disk.diskette, p.done, p.total);
    p.shown_ms = now;
    s.out->progress(text);
}

// First reading: the catalogue learnt whole, and which diskettes asked for
// it holds.
class Learning : public LineVisitor {
public:
    bool visit(const CatalogLine& line, const LinePlace& place, char* reason, std::size_t reason_size) override
    {
        CheckState& s = state();
        const DisketteChoice& choice = s.request->diskettes;
        for (int r = 0; r < choice.count; ++r) {
            if (line.diskette >= choice.ranges[r].first && line.diskette <= choice.ranges[r].last)
                s.is_matched[r] = true;
        }
        return index_learn(line, place, reason, reason_size);
    }
};

// Later readings: each copy asked for, by its newest line, counted or
// checked.
class Checking : public LineVisitor {
public:
    bool visit(const CatalogLine& line, const LinePlace& place, char*, std::size_t) override
    {
        CheckState& s = state();
        const Disk disk = index_follow(line, place);
        if (line.action == CatalogAction::accepted || !is_newest(disk, line, place) || !is_asked(disk))
            return true;
        if (s.is_counting) {
            ++s.progress.total;
            return true;
        }
        check_copy(line, disk);
        show_progress(disk);
        return true;
    }

private:
    static bool is_asked(const Disk& disk)
    {
        const DisketteChoice& choice = state().request->diskettes;
        return choice.count == 0 || (is_chosen(choice, disk.diskette) && last_run_of(disk.diskette) == disk.run);
    }
};

bool start(const CheckRequest& request, CheckOutput& out)
{
    CheckState& s = state();
    s.request = &request;
    s.out = &out;
    s.is_counting = false;
    std::memset(s.is_matched, 0, sizeof s.is_matched);
    s.counts = Counts{};
    s.progress = Progress{0, 0, os::monotonic_ms(), -1};
    s.pending.count = 0;
    s.volume_path[0] = '\0';
    s.image_path[0] = '\0';
    s.image.drop();
    s.at[0] = '\0';
    if (request.at != nullptr && !os::fullpath(s.at, request.at, sizeof s.at)) {
        std::snprintf(s.message, sizeof s.message, "zeb: check: no full path can be formed of %s",
                      shown(request.at, s.escaped, sizeof s.escaped));
        emit_error(s.message);
        return false;
    }
    return true;
}

bool report_problem(const CheckRequest& request, const CatalogRead& read)
{
    if (read.problem.kind == ReadProblem::none)
        return false;
    CheckState& s = state();
    char text[kMessageBytes - 16];
    problem_text(read.problem, request.catalog, text, sizeof text);
    std::snprintf(s.message, sizeof s.message, "zeb: check: %s", text);
    emit_error(s.message);
    return true;
}

// A diskette asked for that the catalogue does not hold is the user's
// mistake, not a copy's.
bool report_unmatched(const CheckRequest& request)
{
    CheckState& s = state();
    for (int r = 0; r < request.diskettes.count; ++r) {
        if (s.is_matched[r])
            continue;
        const DisketteRange& range = request.diskettes.ranges[r];
        char number[32];
        if (range.first == range.last)
            std::snprintf(number, sizeof number, "%" PRIu32, range.first);
        else
            std::snprintf(number, sizeof number, "%" PRIu32 "-%" PRIu32, range.first, range.last);
        std::snprintf(s.message, sizeof s.message, "zeb: check: %s lists no diskette %s",
                      shown(request.catalog, s.escaped, sizeof s.escaped), number);
        emit_error(s.message);
        return true;
    }
    return false;
}

int summary()
{
    CheckState& s = state();
    flush_unreachable();
    end_progress();
    const Counts& c = s.counts;
    std::snprintf(s.message, sizeof s.message,
                  "zeb: check: %" PRIu64 " %s: %" PRIu64 " intact, %" PRIu64 " missing, %" PRIu64 " unreadable, %" PRIu64
                  " differing, %" PRIu64 " not reachable",
                  c.files, c.files == 1 ? "file" : "files", c.intact, c.missing, c.unreadable, c.differing,
                  c.unreachable);
    emit(s.message);
    s.image.drop();
    if (c.missing + c.unreadable + c.differing > 0)
        return kCheckFailed;
    return c.unreachable > 0 ? kCheckUnreached : kCheckIntact;
}

} // namespace

bool is_chosen(const DisketteChoice& choice, std::uint32_t diskette)
{
    for (int r = 0; r < choice.count; ++r) {
        if (diskette >= choice.ranges[r].first && diskette <= choice.ranges[r].last)
            return true;
    }
    return choice.count == 0;
}

int check_catalog(const CheckRequest& request, CheckOutput& out)
{
    if (!start(request, out))
        return kCheckUnreadable;
    index_clear();
    Learning learning;
    const CatalogRead learnt = read_catalog(request.catalog, UINT64_MAX, learning);
    if (report_problem(request, learnt) || report_unmatched(request))
        return kCheckUnreadable;
    // Only what the first reading saw: lines a running copy appends since
    // are not this check's.
    Checking checking;
    CheckState& s = state();
    if (out.wants_progress()) {
        s.is_counting = true;
        if (report_problem(request, read_catalog(request.catalog, learnt.bytes, checking)))
            return kCheckUnreadable;
        s.is_counting = false;
    }
    if (report_problem(request, read_catalog(request.catalog, learnt.bytes, checking)))
        return kCheckUnreadable;
    if (has_index_failed()) {
        emit_error("zeb: check: SHA-256 failed in libcrypto");
        return kCheckUnreadable;
    }
    return summary();
}

int check_catalog(const char* catalog_path, CheckOutput& out)
{
    CheckRequest request{catalog_path, DisketteChoice{}, nullptr};
    return check_catalog(request, out);
}

} // namespace catalogue
