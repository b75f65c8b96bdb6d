#include "media/drives.h"
#include "catalogue/catalog_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "model/proposal_walk.h"
#include "catalogue/catalog_setting.h"
#include "os/append_file.h"
#include "os/directories.h"
#include "os/file_search.h"
#include "catalogue/catalog_line.h"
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

// The lines of the diskette in work: each member that `takes` admits, with
// its action. False, reported and stopped, when a line cannot be made.
template <typename Takes, typename Action>
bool fill_batch(const model::RunState& rs, Takes takes, Action action)
{
    CatalogState& s = state();
    begin_batch(s.batch);
    if (!media::getdcwd(rs.drive, rs.d, s.destination, sizeof s.destination)) {
        stop(std::strerror(ENAMETOOLONG));
        return false;
    }
    const os::VolumeInfo volume = os::volume_of(s.destination);
    if (volume.error != 0) {
        stop(std::strerror(volume.error));
        return false;
    }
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
        const CatalogAction act = action(k);
        const CatalogLine line{static_cast<std::uint32_t>(rs.d),
                               media::drive_letter(rs.drive),
                               s.destination,
                               volume.id,
                               act == CatalogAction::accepted ? rs.f_name[i] : rs.copies.member_name[k],
                               rs.size[i],
                               static_cast<std::uint64_t>(model::file_units(rs, i)),
                               s.source,
                               act == CatalogAction::accepted ? "" : rs.copies.member_digest[k],
                               act};
        if (!add_line(s.batch, line)) {
            stop(line.sha256[0] == '\0' && act != CatalogAction::accepted
                     ? "SHA-256 failed in libcrypto"
                     : "a line does not fit the catalogue's bounds");
            return false;
        }
    }
    return true;
}

void append_batch()
{
    CatalogState& s = state();
    if (s.batch.lines == 0) {
        return;
    }
    const CatalogBytes bytes = catalog_bytes(s.batch, !s.has_appended);
    const os::Appended done = os::append_synced(s.setting.path, bytes.bytes, bytes.count,
                                                                  bytes.lead_count);
    if (done.id.dev != 0 || done.id.ino != 0) {
        os::hide_from_search(done.id);
    }
    if (done.error != 0) {
        stop(done.reason);
        return;
    }
    s.has_appended = true;
}

} // namespace

void catalog_start()
{
    CatalogState& s = state();
    catalogue::read_catalog_setting(s.setting);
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
    }
}

os::Sha256* catalog_hash() { return is_on() ? &state().sha : nullptr; }

void catalog_copies(const model::RunState& rs)
{
    if (!may_append()) {
        return;
    }
    const model::CopyLog& log = rs.copies;
    const bool filled = fill_batch(
        rs, [&](int k) { return log.member_copied[k]; },
        [&](int k) { return log.member_removed[k] ? CatalogAction::moved : CatalogAction::written; });
    if (filled) {
        append_batch();
    }
}

void catalog_accepted(const model::RunState& rs)
{
    if (!may_append()) {
        return;
    }
    const bool filled = fill_batch(
        rs, [](int) { return true; }, [](int) { return CatalogAction::accepted; });
    if (filled) {
        append_batch();
    }
}

} // namespace catalogue
