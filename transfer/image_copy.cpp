/*
 * Looks up names in an image and puts host files into it, turning each failure into a flag or a
 * false result with its text kept in one static buffer. The caller reads that text through
 * image_reason before the next failure replaces it.
 */
#include "transfer/image_copy.h"

#include <cstdio>

#include "media/fat_name.h"
#include "media/image_session.h"

namespace transfer {

namespace {

// Success does not clear it, so the text means something just after a refusal or a false result.
char reason[256] = "";

void keep_reason(const media::ImageStatus& status)
{
    std::snprintf(reason, sizeof reason, "%s", media::image_status_text(status));
}

} // namespace

ImageName look_up_image_name(const char* image, const char* name)
{
    ImageName result{false, false, {}};
    // Before any program runs, which also keeps their wildcards out.
    const media::FatNameFault fault = media::check_fat_name(name);
    if (fault != media::FatNameFault::none) {
        std::snprintf(reason, sizeof reason, "%s", media::fat_name_fault_text(fault));
        result.is_refused = true;
        return result;
    }
    bool is_there = false;
    char stored[os::kNameBytes];
    const media::ImageStatus found = media::image_find(name, &is_there, stored);
    if (found.kind != media::ImageStatus::ok) {
        keep_reason(found);
        result.is_refused = true;
    } else if (is_there) {
        // A name that is there but yields no id leaves both has_id and is_refused false, the same
        // result as a free name.
        result.has_id = media::image_name_id(image, stored, false, &result.id);
    }
    return result;
}

bool is_image_source(const os::FileId& source) { return source == media::image_file_id(); }

bool put_into_image(const char* image, const char* host_path, const char* name, os::FileId* copy_id)
{
    const media::ImageStatus put = media::image_put(host_path, name);
    if (put.kind != media::ImageStatus::ok) {
        keep_reason(put);
        return false;
    }
    if (!media::image_name_id(image, name, true, copy_id)) {
        std::snprintf(reason, sizeof reason, "%s", "too many copies in one run");
        return false;
    }
    return true;
}

const char* image_reason() { return reason; }

} // namespace transfer
