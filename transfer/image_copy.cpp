#include "transfer/image_copy.h"

#include <cstdio>

#include "platform/fat_name.h"
#include "platform/image_session.h"

namespace transfer {

namespace {

char reason[256] = "";

void keep_reason(const platform::ImageStatus& status)
{
    std::snprintf(reason, sizeof reason, "%s", platform::image_status_text(status));
}

} // namespace

ImageName look_up_image_name(const char* image, const char* name)
{
    ImageName result{false, false, {}};
    // Before any program runs, which also keeps their wildcards out.
    const platform::FatNameFault fault = platform::check_fat_name(name);
    if (fault != platform::FatNameFault::none) {
        std::snprintf(reason, sizeof reason, "%s", platform::fat_name_fault_text(fault));
        result.is_refused = true;
        return result;
    }
    bool is_there = false;
    char stored[platform::kNameBytes];
    const platform::ImageStatus found = platform::image_find(name, &is_there, stored);
    if (found.kind != platform::ImageStatus::ok) {
        keep_reason(found);
        result.is_refused = true;
    } else if (is_there) {
        result.has_id = platform::image_name_id(image, stored, false, &result.id);
    }
    return result;
}

bool is_image_source(const platform::FileId& source) { return source == platform::image_file_id(); }

bool put_into_image(const char* image, const char* host_path, const char* name, platform::FileId* copy_id)
{
    const platform::ImageStatus put = platform::image_put(host_path, name);
    if (put.kind != platform::ImageStatus::ok) {
        keep_reason(put);
        return false;
    }
    if (!platform::image_name_id(image, name, true, copy_id)) {
        std::snprintf(reason, sizeof reason, "%s", "too many copies in one run");
        return false;
    }
    return true;
}

const char* image_reason() { return reason; }

} // namespace transfer
