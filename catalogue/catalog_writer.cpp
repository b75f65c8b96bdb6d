#include "media/drives.h"
#include "catalogue/catalog_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/proposal_walk.h"
#include "catalogue/catalog_setting.h"
#include "os/append_file.h"
#include "os/file_search.h"
#include "catalogue/catalog_batch.h"
#include "catalogue/catalog_line.h"
#include "catalogue/catalog_reader.h"
#include "media/volume_serials.h"
#include "terminal/report.h"
#include "model/source_path.h"

namespace catalogue {

namespace {

struct CatalogState {
    catalogue::CatalogSetting setting;
    bool is_started;
    bool has_appended; // the run's first append carries the header
    bool is_stopped;   // a failure was reported: no more appends this run
    os::Sha256 sha;
    CatalogBatch batch;
    int files[model::kMaxCopies];
    char destination[os::kPathBytes];
    char source[os::kPathBytes];
};

// Static storage: the batch is several megabytes.
CatalogState& state()
{
    static CatalogState s;
    return s;
}

bool is_on()
{
    const CatalogState& s = state();
    return s.is_started && s.setting.is_on && !s.is_stopped;
}

void stop(const char* reason);

// On, and with a path to write to; a path that could not be made is the
// first append's failure.
bool may_append()
{
    if (!is_on()) {
        return false;
    }
    if (state().setting.error != 0) {
        stop(std::strerror(state().setting.error));
        return false;
    }
    return true;
}

void stop(const char* reason)
{
    CatalogState& s = state();
    s.is_stopped = true;
    char line[256];
    std::snprintf(line, sizeof line, "%s; catalogue off", reason);
    terminal::report(s.setting.path, line);
}

// What the destination stands on; a numbered medium not made yet (it
// received nothing) stands where it would be made.
// The lines of the diskette in work: each member that `takes` admits, with
// its action. False, reported and stopped, when a line cannot be made.
template <typename Takes>
bool fill_batch(const model::RunState& rs, Takes takes, CatalogAction act)
{
    CatalogState& s = state();
    begin_batch(s.batch);
    if (!media::getdcwd(rs.drive, rs.d, s.destination, sizeof s.destination)) {
        stop(std::strerror(ENAMETOOLONG));
        return false;
    }
    const LineMedium medium = line_medium(s.destination);
    if (medium.error != 0) {
        stop(std::strerror(medium.error));
        return false;
    }
    std::uint64_t number = 0;
    const bool has_number = media::medium_number(rs.drive, rs.d, &number);
    const int found = model::proposal_members(rs, s.files);
    for (int k = 0; k < found; ++k) {
        if (!takes(k)) {
            continue;
        }
        const int i = s.files[k];
        if (!model::source_path(rs, i, s.source, sizeof s.source)) {
            stop(std::strerror(ENAMETOOLONG));
            return false;
        }
        const CatalogLine line{static_cast<std::uint32_t>(rs.d),
                               media::drive_letter(rs.drive),
                               s.destination,
                               medium.id,
                               act == CatalogAction::accepted ? rs.f_name[i] : rs.copies.member_name[k],
                               rs.size[i],
                               static_cast<std::uint64_t>(model::file_units(rs, i)),
                               s.source,
                               act == CatalogAction::accepted ? "" : rs.copies.member_digest[k],
                               act,
                               has_number,
                               number,
                               medium.name.has_serial,
                               medium.name.serial,
                               medium.name.label};
        if (!add_line(s.batch, line)) {
            stop(line.sha256[0] == '\0' && act != CatalogAction::accepted
                     ? "SHA-256 failed in libcrypto"
                     : "a line does not fit the catalogue's bounds");
            return false;
        }
    }
    return true;
}

void append_lines()
{
    CatalogState& s = state();
    if (s.batch.lines == 0) {
        return;
    }
    const os::Appended done = append_batch(s.setting.path, s.batch, !s.has_appended);
    if (done.id.dev != 0 || done.id.ino != 0) {
        os::hide_from_search(done.id);
    }
    if (done.error != 0) {
        stop(done.reason);
        return;
    }
    s.has_appended = true;
}

// The lines of the members `takes` admits, `act`, when the catalogue is on.
template <typename Takes>
void append_for(const model::RunState& rs, Takes takes, CatalogAction act)
{
    if (may_append() && fill_batch(rs, takes, act))
        append_lines();
}

// The serials the catalogue records, so that an image this run makes gets
// none of them. A catalogue that cannot be read to its end gives those
// before the fault; the check is where such a catalogue is reported.
class SerialNoting : public LineVisitor {
public:
    bool visit(const CatalogLine& line, const LinePlace&, char*, std::size_t) override
    {
        if (line.has_serial) {
            media::note_serial_in_use(line.serial);
        }
        return true;
    }
};

void note_serials(const char* path)
{
    SerialNoting noting;
    static_cast<void>(read_catalog(path, UINT64_MAX, noting));
}

} // namespace

void catalog_start(const char* given)
{
    CatalogState& s = state();
    catalogue::read_catalog_setting(s.setting, given);
    media::set_catalogue_path(s.setting.is_on && s.setting.error == 0 ? s.setting.path : nullptr);
    s.is_started = true;
    s.has_appended = false;
    s.is_stopped = false;
    if (!s.setting.is_on || s.setting.error != 0) {
        return;
    }
    const os::PathInfo there = os::stat_path(s.setting.path);
    if (there.error == 0) {
        os::hide_from_search(there.stamp.id);
        note_serials(s.setting.path);
    }
}

os::Sha256* catalog_hash() { return is_on() ? &state().sha : nullptr; }

void catalog_copies(const model::RunState& rs)
{
    const model::CopyLog& log = rs.copies;
    append_for(rs, [&](int k) { return log.member_copied[k]; }, CatalogAction::written);
}

void catalog_moved(const model::RunState& rs)
{
    const model::CopyLog& log = rs.copies;
    append_for(rs, [&](int k) { return log.member_copied[k] && log.member_removed[k]; }, CatalogAction::moved);
}

void catalog_accepted(const model::RunState& rs)
{
    append_for(rs, [](int) { return true; }, CatalogAction::accepted);
}

} // namespace catalogue
