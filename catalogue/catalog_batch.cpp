#include "catalogue/catalog_batch.h"

#include <cstring>

namespace catalogue {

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
    if (length == 0) {
        return false;
    }
    batch.length += length;
    ++batch.lines;
    return true;
}

CatalogBytes catalog_bytes(const CatalogBatch& batch, bool starts_run)
{
    return {batch.bytes, kCatalogLeadLength + batch.length, starts_run ? 0 : kCatalogLeadLength};
}

os::Appended append_batch(const char* path, const CatalogBatch& batch, bool starts_run)
{
    const CatalogBytes bytes = catalog_bytes(batch, starts_run);
    return os::append_synced(path, bytes.bytes, bytes.count, bytes.lead_count);
}

} // namespace catalogue
