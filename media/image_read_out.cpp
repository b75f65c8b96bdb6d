/*
 * Copies an image's root out in one mcopy run, then serves single files from that scratch copy
 * without starting another program. read() has to come before open_copy(), which answers ENOENT
 * while no scratch directory is made. Success is recorded only as an empty why_.
 */
#include "media/image_read_out.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/fat_name.h"
#include "media/mtools.h"
#include "os/directories.h"

namespace media {

namespace {

// mcopy finds nothing for "*" in an empty root and says so; the root holds
// no file then, which is no failure.
bool is_empty_root(const char* why, const char* dir)
{
    if (std::strstr(why, "not found") == nullptr)
        return false;
    // The message alone does not settle it: the scratch directory must also list without error and
    // hold nothing, so a partly read root stays a failure.
    os::DirectoryListing listing(dir);
    return listing.error() == 0 && listing.next() == nullptr;
}

} // namespace

bool ImageReadOut::read(const char* image_path)
{
    drop();
    std::snprintf(image_, sizeof image_, "%s", image_path);
    if (const int error = dir_.make(); error != 0) {
        std::snprintf(why_, sizeof why_, "a scratch directory cannot be made: %s", std::strerror(error));
        return false;
    }
    // One byte beyond a path, for the slash added to the directory's name.
    char target[os::kPathBytes + 1];
    std::snprintf(target, sizeof target, "%s/", dir_.path());
    const char* const argv[] = {"mcopy", "-n", "-i", image_path, "::/*", target, nullptr};
    if (run_mtool(argv, why_, sizeof why_) || is_empty_root(why_, dir_.path()))
        why_[0] = '\0';
    return !has_failed();
}

os::SourceFile ImageReadOut::open_copy(const char* name) const
{
    os::SourceFile none{};
    none.error = ENOENT;
    if (!dir_.is_made() || check_fat_name(name) != FatNameFault::none)
        return none;
    // Only ENOENT leads on to the scan, where "readme.txt" can still open "README.TXT"; another
    // error is returned as it is.
    os::SourceFile exact = os::open_unblocking_in(dir_.path(), name);
    if (exact.error != ENOENT)
        return exact;
    os::DirectoryListing listing(dir_.path());
    while (const char* entry = listing.next()) {
        if (fat_names_equal(entry, name))
            return os::open_unblocking_in(dir_.path(), entry);
    }
    return none;
}

void ImageReadOut::drop()
{
    static_cast<void>(dir_.remove()); // a leftover in the temporary directory harms nothing
    image_[0] = '\0';
    why_[0] = '\0';
}

} // namespace media
