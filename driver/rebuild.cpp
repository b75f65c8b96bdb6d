#include "driver/rebuild.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "catalogue/catalog_batch.h"
#include "catalogue/catalog_reader.h"
#include "catalogue/copy_compare.h"
#include "catalogue/diskette_copies.h"
#include "media/device_drive.h"
#include "media/drive_settings.h"
#include "media/drives.h"
#include "media/fat_volume.h"
#include "media/image_file.h"
#include "media/numbered_name.h"
#include "media/volume_serials.h"
#include "model/copy_log.h"
#include "os/directories.h"
#include "os/paths.h"
#include "os/temp_files.h"
#include "transfer/copy_file.h"

namespace driver {

namespace {

constexpr std::size_t kMessageBytes = 5 * os::kPathBytes;

constexpr media::FormatNameList kStandardFormatNames = media::list_standard_formats(nullptr);

struct RebuildState {
    const RebuildRequest* request;
    catalogue::CheckOutput* out;
    int drive; // the diskette's own, whose format a new image takes
    char at[os::kPathBytes];    // --at made full
    char place[os::kPathBytes]; // --at numbered for the diskette
    std::uint64_t unit_bytes;
    bool is_source_good[model::kMaxCopies];
    int left_out;
    int not_written;
    char message[kMessageBytes];
    char escaped[2 * os::kPathBytes];
    char escaped_more[2 * os::kPathBytes];
};

RebuildState& state()
{
    static RebuildState s;
    return s;
}

// Static storage: the copies' table and the log are megabytes.
catalogue::DisketteCopies& copies()
{
    static catalogue::DisketteCopies c;
    return c;
}

model::CopyLog& copy_log()
{
    static model::CopyLog log;
    return log;
}

const char* shown(const char* field) { return catalogue::shown(field, state().escaped, sizeof state().escaped); }

const char* shown_more(const char* field)
{
    return catalogue::shown(field, state().escaped_more, sizeof state().escaped_more);
}

// "zeb: rebuild: " and `text`, as a finding or as why nothing is done.
void say(const char* text)
{
    RebuildState& s = state();
    std::snprintf(s.message, sizeof s.message, "zeb: rebuild: %s", text);
    s.out->report(s.message);
}

int refuse(const char* text)
{
    RebuildState& s = state();
    std::snprintf(s.message, sizeof s.message, "zeb: rebuild: %s", text);
    s.out->error(s.message);
    return kRebuildRefused;
}

// Where a diskette of the run is found by --at: numbered with its medium's
// number, or, where --at holds no '#', at its own destination.
bool place_by_at(const char* destination, bool has_number, std::uint64_t number, std::uint32_t diskette,
                 char (&out)[os::kPathBytes])
{
    const RebuildState& s = state();
    if (!media::is_numbered(s.at)) {
        std::snprintf(out, sizeof out, "%.*s", static_cast<int>(os::kPathMax), destination);
        return true;
    }
    return media::numbered_name(s.at, has_number ? number : diskette, out, sizeof out);
}

// --at made full, its '#' runs numbered as the diskette's medium was.
bool resolve_place(const RebuildRequest& request, const catalogue::DisketteCopies& c)
{
    RebuildState& s = state();
    if (!os::fullpath(s.at, request.at, sizeof s.at))
        return false;
    return place_by_at(s.at, c.has_number, c.number, c.diskette, s.place);
}

// The standard format of an image that another diskette of the run on the
// same drive still has, where the same --at finds it.
bool sibling_format(media::DisketteGeometry* geometry)
{
    const catalogue::DisketteCopies& c = copies();
    for (int i = 0; i < c.sibling_count; ++i) {
        const catalogue::SiblingDisk& sibling = c.siblings[i];
        char path[os::kPathBytes];
        if (sibling.drive != c.drive ||
            !place_by_at(sibling.destination, sibling.has_number, sibling.number, sibling.diskette, path))
            continue;
        const media::FatVolume volume = media::read_fat_volume(path);
        if (volume.status == media::FatVolume::ok && media::standard_geometry_of(volume.layout, geometry))
            return true;
    }
    return false;
}

// The format of a new image: the drive's setting, else that of the run's
// other images on the drive, else the drive's default (the catalogue keeps
// none of its own).
bool new_image_format(media::DisketteGeometry* geometry, char* why, std::size_t why_size)
{
    const media::DriveSetting* d = media::drive_setting(state().drive);
    if (!d->has_format && sibling_format(geometry))
        return true;
    const char* format_text = media::virtual_format_text(*d);
    if (media::standard_geometry(format_text, geometry))
        return true;
    std::snprintf(why, why_size, "ZEB_FORMAT_%c=%s cannot format a new image (%s)", d->letter, format_text,
                  kStandardFormatNames.text);
    return false;
}

// A new image at the place, with the diskette's label and a new serial.
bool make_image(char* why, std::size_t why_size)
{
    RebuildState& s = state();
    media::DisketteGeometry geometry{};
    if (!new_image_format(&geometry, why, why_size))
        return false;
    media::NewImage image{copies().label, false, 0};
    image.has_serial = media::new_volume_serial(&image.serial) == 0; // without one, mformat's own
    char message[256];
    if (!media::make_new_image(s.place, geometry, image, message, sizeof message)) {
        std::snprintf(why, why_size, "%s", message);
        return false;
    }
    return true;
}

bool is_empty_directory(char* why, std::size_t why_size)
{
    os::DirectoryListing listing(state().place);
    while (const char* name = listing.next()) {
        if (!os::is_temp_name(name)) { // a killed copy's, swept when the drive is chosen
            std::snprintf(why, why_size, "is not empty");
            return false;
        }
    }
    if (listing.error() != 0) {
        std::snprintf(why, why_size, "%s", std::strerror(listing.error()));
        return false;
    }
    return true;
}

// An existing image (or a drive's diskette) with nothing in its root takes
// the label and a new serial.
bool relabel_empty_image(bool is_device, char* why, std::size_t why_size)
{
    RebuildState& s = state();
    const media::FatVolume volume = media::read_fat_volume(s.place);
    if (volume.status != media::FatVolume::ok || volume.name.root_files != 0) {
        std::snprintf(why, why_size, "is no empty FAT12 or FAT16 diskette image");
        return false;
    }
    std::uint32_t serial = 0;
    if (const int error = media::new_volume_serial(&serial); error != 0) {
        std::snprintf(why, why_size, "no new volume serial: %s", std::strerror(error));
        return false;
    }
    if (is_device)
        return media::relabel_device(s.place, copies().label, serial, why, why_size);
    return media::relabel_image(s.place, copies().label, serial, why, why_size);
}

// The place made ready: a new image, an empty directory, an empty image.
bool prepare_place(char* why, std::size_t why_size)
{
    RebuildState& s = state();
    const os::PathInfo info = os::stat_path(s.place);
    if (info.error == ENOENT) {
        if (media::is_image_name(s.place))
            return make_image(why, why_size);
        std::snprintf(why, why_size,
                      "does not exist: name a new image (NAME.img), an empty directory or an empty diskette");
        return false;
    }
    if (info.error != 0) {
        std::snprintf(why, why_size, "%s", std::strerror(info.error));
        return false;
    }
    if (info.kind == os::FileKind::directory)
        return is_empty_directory(why, why_size);
    if (info.kind == os::FileKind::regular || info.kind == os::FileKind::block_device)
        return relabel_empty_image(info.kind == os::FileKind::block_device, why, why_size);
    std::snprintf(why, why_size, "is neither a directory nor an image");
    return false;
}

// Each source compared with its line first: one that is gone or changed is
// left out.
void compare_sources()
{
    RebuildState& s = state();
    const catalogue::DisketteCopies& c = copies();
    char text[2 * os::kPathBytes + 400];
    for (int k = 0; k < c.count; ++k) {
        const catalogue::DisketteCopy& copy = c.copies[k];
        const catalogue::CopyVerdict v = catalogue::compare_file(copy.source, copy.size, copy.sha256);
        s.is_source_good[k] = v.finding == catalogue::CopyVerdict::intact;
        if (s.is_source_good[k])
            continue;
        ++s.left_out;
        std::snprintf(text, sizeof text, "left out: %s: %s%s%s", shown(copy.source), v.what,
                      v.detail[0] != '\0' ? ": " : "", v.detail);
        say(text);
    }
}

// The units the sources left in take on the medium, against its free ones.
bool has_room(const media::DriveSpace& space, char* why, std::size_t why_size)
{
    RebuildState& s = state();
    const catalogue::DisketteCopies& c = copies();
    std::uint64_t units = 0;
    for (int k = 0; k < c.count; ++k) {
        if (s.is_source_good[k])
            units += media::units_of(c.copies[k].size, space.unit_bytes);
    }
    if (units <= space.free_units)
        return true;
    std::snprintf(why, why_size, "the files need %" PRIu64 " units of %" PRIu64 " bytes, it has %" PRIu64 " free",
                  units, space.unit_bytes, space.free_units);
    return false;
}

// What the sweep of a killed run's temporary copies did, one line each.
void tell_stale(const os::StaleTemps& stale)
{
    RebuildState& s = state();
    char text[os::kPathBytes + 160];
    if (stale.removed > 0) {
        std::snprintf(text, sizeof text, "%s: removed %d stale temporary cop%s (%ld bytes)", shown(s.place),
                      stale.removed, stale.removed == 1 ? "y" : "ies", static_cast<long>(stale.bytes));
        say(text);
    }
    if (stale.kept > 0) {
        std::snprintf(text, sizeof text, "%s: %d stale temporary cop%s cannot be removed: %s", shown(s.place),
                      stale.kept, stale.kept == 1 ? "y" : "ies", std::strerror(stale.error));
        say(text);
    }
}

// The place as the drive's medium: chosen as a drive is, stale temporary
// copies swept, its room read. Null with `why` when it cannot be used.
media::Medium* insert_place(char* why, std::size_t why_size)
{
    RebuildState& s = state();
    media::set_drive_directory(s.drive, s.place);
    const media::DriveSpace space = media::getdfree(s.drive, 1);
    tell_stale(space.stale);
    if (space.status != media::DriveSpace::ok) {
        std::snprintf(why, why_size, "%s%s%s", space.message, space.remedy[0] != '\0' ? "; " : "", space.remedy);
        return nullptr;
    }
    s.unit_bytes = space.unit_bytes;
    if (!has_room(space, why, why_size))
        return nullptr;
    return media::medium_of(s.drive, 1);
}

// What the copy asks of the dialogue, answered without one: no retries,
// each failure one line.
class RebuildHooks final : public transfer::CopyHooks {
public:
    explicit RebuildHooks(media::Medium& medium) : medium_(medium) {}
    bool retry_input(const char*, int) override { return false; }
    bool retry_output(const char*, int) override { return false; }
    void copying(const char*, const char*) override {}
    void temp_left(const char* dir, const char* temp_name, int error) override
    {
        char path[os::kPathBytes];
        char text[2 * os::kPathBytes + 200];
        std::snprintf(text, sizeof text, "temporary copy %s cannot be removed: %s",
                      shown(os::merge_path(path, sizeof path, dir, temp_name) ? path : temp_name),
                      std::strerror(error));
        say(text);
    }
    void settle_failed(int member, const transfer::CopyResult& result) override
    {
        not_written(copies().copies[member].name, transfer::reason_text(result));
    }
    void not_written(const char* name, const char* why)
    {
        char dest[os::kPathBytes];
        char text[2 * os::kPathBytes + 400];
        ++state().not_written;
        std::snprintf(text, sizeof text, "not written: %s: %s",
                      shown(medium_.shown_name(name, dest, sizeof dest) ? dest : name), why);
        say(text);
    }

private:
    media::Medium& medium_;
};

// Member k's copy onto the medium, its failure one line.
void copy_one(int k, media::Medium& medium, transfer::WriteCall& call, RebuildHooks& hooks,
              transfer::CopyBuffer buffer)
{
    static os::Sha256 sha;
    const catalogue::DisketteCopy& copy = copies().copies[k];
    char dest[os::kPathBytes];
    const char* shown_dest = medium.shown_name(copy.name, dest, sizeof dest) ? dest : copy.name;
    const transfer::CopyJob job{copy.source, shown_dest, copy.name, copy.size, k, &sha};
    const transfer::CopyResult result = call.copy_member(job, buffer);
    if (result.outcome == transfer::Outcome::failed)
        hooks.not_written(copy.name, transfer::reason_text(result));
}

// The call's end: its copies on the medium for good, or all taken back.
void end_call(transfer::WriteCall& call)
{
    RebuildState& s = state();
    media::CallEnd end{};
    if (call.end(end))
        return;
    char text[2 * os::kPathBytes + 300];
    std::snprintf(text, sizeof text, "%s: %s; no copy is kept", shown(end.where), media::failure_text(end.why));
    say(text);
    s.not_written = copies().count - s.left_out;
}

// The sources left in copied onto the medium in the catalogue's order, in
// one call of the program's own copy.
void write_copies(media::Medium& medium)
{
    RebuildState& s = state();
    const catalogue::DisketteCopies& c = copies();
    model::CopyLog& log = copy_log();
    log.written_count = 0;
    log.selected_count = 0;
    RebuildHooks hooks(medium);
    const transfer::ChunkBuffer chunk = transfer::chunk_buffer(static_cast<std::int64_t>(s.unit_bytes));
    static transfer::WriteCall call; // static storage: one call at a time
    const media::Failure begun = chunk.bytes ? call.begin(medium, log, hooks) : media::failure_of(ENOMEM);
    for (int k = 0; k < c.count; ++k) {
        log.member_copied[k] = false;
        if (!s.is_source_good[k])
            continue;
        if (media::is_failure(begun))
            hooks.not_written(c.copies[k].name, media::failure_text(begun));
        else
            copy_one(k, medium, call, hooks, chunk.view());
    }
    if (!media::is_failure(begun))
        end_call(call);
}

// A copy kept whose bytes are the ones its line records.
bool is_kept(int k)
{
    const model::CopyLog& log = copy_log();
    return state().is_source_good[k] && log.member_copied[k] &&
           std::strcmp(log.member_digest[k], copies().copies[k].sha256) == 0;
}

catalogue::CatalogBatch& batch()
{
    static catalogue::CatalogBatch b;
    return b;
}

// The kept copies' lines, `rebuilt`, in one synced append.
bool append_lines()
{
    RebuildState& s = state();
    const catalogue::DisketteCopies& c = copies();
    const catalogue::LineMedium medium = catalogue::line_medium(s.place);
    char text[2 * os::kPathBytes + 200];
    if (medium.error != 0) {
        std::snprintf(text, sizeof text, "%s: %s; the new copies have no lines", shown(s.place),
                      std::strerror(medium.error));
        say(text);
        return false;
    }
    catalogue::begin_batch(batch());
    for (int k = 0; k < c.count; ++k) {
        if (!is_kept(k))
            continue;
        const catalogue::DisketteCopy& copy = c.copies[k];
        const catalogue::CatalogLine line{c.diskette, c.drive, s.place, medium.id, copy.name, copy.size,
                                          media::units_of(copy.size, s.unit_bytes), copy.source, copy.sha256,
                                          catalogue::CatalogAction::rebuilt, c.has_number, c.number,
                                          medium.name.has_serial, medium.name.serial, medium.name.label};
        if (!catalogue::add_line(batch(), line)) {
            std::snprintf(text, sizeof text, "%s: a line does not fit the catalogue's bounds; the new copies have no lines",
                          shown(s.request->catalog));
            say(text);
            return false;
        }
    }
    if (batch().lines == 0)
        return true;
    const os::Appended done = catalogue::append_batch(s.request->catalog, batch(), false);
    if (done.error == 0)
        return true;
    std::snprintf(text, sizeof text, "%s: %s; the new copies have no lines", shown(s.request->catalog), done.reason);
    say(text);
    return false;
}

int kept_count()
{
    int kept = 0;
    for (int k = 0; k < copies().count; ++k)
        kept += is_kept(k) ? 1 : 0;
    return kept;
}

// The diskette where it now is, by the check, with the lines just appended.
int check_place()
{
    RebuildState& s = state();
    catalogue::CheckRequest check{s.request->catalog, catalogue::DisketteChoice{}, s.place};
    check.diskettes.count = 1;
    check.diskettes.ranges[0] = {copies().diskette, copies().diskette};
    return catalogue::check_catalog(check, *s.out);
}

bool start(const RebuildRequest& request, catalogue::CheckOutput& out, char* why, std::size_t why_size)
{
    RebuildState& s = state();
    s.request = &request;
    s.out = &out;
    s.left_out = 0;
    s.not_written = 0;
    if (!catalogue::read_diskette_copies(request.catalog, request.diskette, copies(), why, why_size))
        return false;
    if (copies().count == 0) {
        std::snprintf(why, why_size, "diskette %" PRIu32 " has no copies: it was accepted without a write",
                      request.diskette);
        return false;
    }
    s.drive = copies().drive == 'B' ? 2 : 1;
    if (!resolve_place(request, copies())) {
        std::snprintf(why, why_size, "no full path can be formed of %s", shown(request.at));
        return false;
    }
    return true;
}

} // namespace

int rebuild_diskette(const RebuildRequest& request, catalogue::CheckOutput& out)
{
    RebuildState& s = state();
    char why[2 * os::kPathBytes + 600];
    if (!start(request, out, why, sizeof why))
        return refuse(why);
    char text[sizeof why + 2 * os::kPathBytes];
    if (!prepare_place(why, sizeof why)) {
        std::snprintf(text, sizeof text, "%s %s", shown(s.place), why);
        return refuse(text);
    }
    compare_sources();
    media::Medium* medium = insert_place(why, sizeof why);
    if (medium == nullptr) {
        std::snprintf(text, sizeof text, "%s: %s", shown(s.place), why);
        return refuse(text);
    }
    write_copies(*medium);
    const bool has_lines = append_lines();
    const int kept = kept_count();
    std::snprintf(text, sizeof text, "diskette %" PRIu32 ": %d of %d files written to %s", request.diskette, kept,
                  copies().count, shown_more(s.place));
    say(text);
    const int checked = check_place();
    const bool is_whole = s.left_out == 0 && s.not_written == 0 && has_lines && kept == copies().count;
    return is_whole && checked == catalogue::kCheckIntact ? kRebuildDone : kRebuildIncomplete;
}

} // namespace driver
