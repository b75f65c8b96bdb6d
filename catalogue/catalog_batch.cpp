/*
 * Gathers catalogue lines in one buffer behind a fixed lead, so that a single synced append writes
 * them. begin_batch has to come before the first add_line: it writes the lead and zeroes the
 * counts from which add_line works out its offset.
 */
#include "catalogue/catalog_batch.h"

#include <cerrno>
#include <cstring>

#include "media/fat_volume.h"
#include "os/paths.h"

namespace catalogue {

namespace {

os::VolumeInfo place_volume(const char* place)
{
    const os::VolumeInfo volume = os::volume_of(place);
    // Other errors go back as they are; for a place not there yet the parent answers, with "."
    // when the path names no parent.
    if (volume.error != ENOENT)
        return volume;
    char parent[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(place, parent, name);
    return os::volume_of(parent[0] == '\0' ? "." : parent);
}

} // namespace

LineMedium line_medium(const char* place)
{
    const os::VolumeInfo volume = place_volume(place);
    LineMedium medium{volume.error, volume.id, media::VolumeName{}};
    if (volume.error != 0)
        return medium;
    const media::FatVolume fat = media::read_fat_volume(place);
    if (fat.status == media::FatVolume::ok)
        medium.name = fat.name;
    return medium;
}

void begin_batch(CatalogBatch& batch)
{
    std::memcpy(batch.bytes, kCatalogLead, kCatalogLeadLength);
    batch.length = 0;
    batch.lines = 0;
}

bool add_line(CatalogBatch& batch, const CatalogLine& line)
{
    if (batch.lines >= model::kMaxCopies) {
        return false;
    }
    const std::size_t at = kCatalogLeadLength + batch.length;
    const std::size_t length = format_line(line, batch.bytes + at, sizeof batch.bytes - at);
    // length has not moved yet, so the next line overwrites whatever a failed one left.
    if (length == 0) {
        return false;
    }
    batch.length += length;
    ++batch.lines;
    return true;
}

CatalogBytes catalog_bytes(const CatalogBatch& batch, bool starts_run)
{
    // A lead count of 0 makes the lead ordinary bytes, written even to a file that already has
    // lines.
    return {batch.bytes, kCatalogLeadLength + batch.length, starts_run ? 0 : kCatalogLeadLength};
}

os::Appended append_batch(const char* path, const CatalogBatch& batch, bool starts_run)
{
    const CatalogBytes bytes = catalog_bytes(batch, starts_run);
    return os::append_synced(path, bytes.bytes, bytes.count, bytes.lead_count);
}

} // namespace catalogue
