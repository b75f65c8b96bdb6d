#include "media/image_batch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/disk_format.h"
#include "media/fat_directory.h"
#include "media/fat_file.h"
#include "media/fat_root.h"
#include "media/image_file.h"
#include "media/image_session.h"
#include "os/file_io.h"
#include "os/paths.h"

namespace media {

namespace {

// The batch's arguments: the staged files' paths and the names as listed.
char host_paths[kMaxRootBatch][os::kPathBytes];
const char* host_args[kMaxRootBatch];
const char* name_args[kMaxRootBatch];
BatchCopy* plain[kMaxRootBatch]; // the copies that go in together

bool is_ok(const BatchCopy& c) { return c.status.kind == ImageStatus::ok; }

void fail(BatchCopy& c, const ImageStatus& why) { c.status = why; }

// Whether the copy goes in with the others: its name foreseen and free.
bool goes_with_others(const BatchCopy& c)
{
    RootEntry there{};
    const ImageStatus found = image_find_entry(c.name, &there);
    return c.is_foreseen && found.kind == ImageStatus::ok && !there.is_there;
}

// The copies that go in together, in order, each checked against the
// clusters and entries left as mtools would use them; their count.
int choose_plain(BatchCopy* copies, int count)
{
    const ImageSpace space = read_image_space(image_copy_path());
    if (space.status != ImageSpace::ok) {
        for (int k = 0; k < count; ++k)
            fail(copies[k], image_status(ImageStatus::system, space.status == ImageSpace::failed ? space.error : EINVAL));
        return 0;
    }
    std::uint64_t clusters = space.free_clusters;
    std::uint64_t entries = space.free_entries;
    int n = 0;
    for (int k = 0; k < count; ++k) {
        BatchCopy& c = copies[k];
        if (!is_ok(c) || !goes_with_others(c))
            continue;
        const std::uint64_t units = units_of(c.bytes, space.cluster_bytes);
        if (units > clusters) {
            fail(c, image_status(ImageStatus::image_full));
        } else if (static_cast<std::uint64_t>(c.entries) > entries) {
            fail(c, image_status(ImageStatus::root_full));
        } else {
            clusters -= units;
            entries -= static_cast<std::uint64_t>(c.entries);
            plain[n++] = &c;
        }
    }
    return n;
}

// The copies that the root does not list as foreseen after the mcopy fail
// with what mcopy said; those it lists go on to their read-back.
void take_listed(int n, const ImageStatus& copied)
{
    image_copy_changed();
    for (int k = 0; k < n; ++k) {
        BatchCopy& c = *plain[k];
        RootEntry there{};
        const ImageStatus found = image_find_entry(c.name, &there);
        if (found.kind == ImageStatus::ok && there.is_there && std::strcmp(there.stored, c.name) == 0) {
            std::snprintf(c.stored, sizeof c.stored, "%s", c.name);
            continue;
        }
        fail(c, found.kind != ImageStatus::ok    ? found
                : copied.kind != ImageStatus::ok ? copied
                                                 : image_status(ImageStatus::tool, 0, "not in the image after its copy"));
    }
}

// The copy as the image's FAT holds it, against its staged file.
ImageStatus compare_back(int image_fd, const os::StagingFolder& stage, const BatchCopy& c)
{
    const os::SourceFile staged = os::open_source_at(stage.fd(), c.name);
    if (staged.error != 0)
        return image_status(ImageStatus::system, staged.error);
    return image_compare_back(image_fd, c.stored, staged.fd.get(), c.sha256);
}

// The medium settled and opened for the read-back, its FAT read.
ImageStatus open_for_read_back(FatMediumFile* medium)
{
    const ImageStatus settled = image_settle_writes();
    if (settled.kind != ImageStatus::ok)
        return settled;
    *medium = open_fat_medium(image_copy_path());
    return medium->error != 0 ? image_status(ImageStatus::system, medium->error) : read_fat_of(medium->fd.get());
}

// Copies that differ and could not be taken out again: an image's copy is
// never committed; on a device each one's failure says so.
void cannot_remove(BatchCopy* const* differing, int count, const ImageStatus& removal)
{
    if (!is_device_session()) {
        image_mark_broken();
        return;
    }
    char what[sizeof removal.text];
    std::snprintf(what, sizeof what, "it cannot be removed from the diskette: %.200s", image_status_text(removal));
    for (int k = 0; k < count; ++k)
        add_to_status(&differing[k]->status, what);
}

// The listed copies read back out of the image's FAT and compared with
// their staged files; those that differ (or cannot be read) are taken out
// again.
void read_back(os::StagingFolder& stage, int n)
{
    static BatchCopy* differing_copies[kMaxRootBatch];
    FatMediumFile image{0, os::UniqueFd(), 0};
    const ImageStatus readable = open_for_read_back(&image);
    int differing = 0;
    for (int k = 0; k < n; ++k) {
        BatchCopy& c = *plain[k];
        if (!is_ok(c))
            continue;
        ImageStatus same = readable.kind == ImageStatus::ok ? compare_back(image.fd.get(), stage, c) : readable;
        if (is_read_back_faulted())
            same = image_status(ImageStatus::differs);
        if (same.kind != ImageStatus::ok) {
            fail(c, same);
            differing_copies[differing] = &c;
            name_args[differing++] = c.stored;
        }
    }
    if (differing > 0) {
        const ImageStatus removal = delete_all_in_root(image_copy_path(), name_args, differing);
        if (removal.kind != ImageStatus::ok)
            cannot_remove(differing_copies, differing, removal);
    }
    image_copy_changed();
}

void put_plain(os::StagingFolder& stage, BatchCopy* copies, int count)
{
    const int n = choose_plain(copies, count);
    if (n == 0)
        return;
    for (int k = 0; k < n; ++k) {
        if (!os::merge_path(host_paths[k], sizeof host_paths[k], stage.path(), plain[k]->name)) {
            for (int j = 0; j < n; ++j)
                fail(*plain[j], image_status(ImageStatus::system, ENAMETOOLONG));
            return;
        }
        host_args[k] = host_paths[k];
    }
    const ImageStatus copied = copy_all_into_root(image_copy_path(), host_args, n);
    take_listed(n, copied);
    read_back(stage, n);
}

void put_alone(os::StagingFolder& stage, BatchCopy& c)
{
    char host_path[os::kPathBytes];
    if (!os::merge_path(host_path, sizeof host_path, stage.path(), c.name)) {
        fail(c, image_status(ImageStatus::system, ENAMETOOLONG));
        return;
    }
    const ImageStatus put = image_put(host_path, c.name, c.stored, c.sha256);
    if (put.kind != ImageStatus::ok)
        fail(c, put);
}

} // namespace

void image_put_all(os::StagingFolder& stage, BatchCopy* copies, int count)
{
    if (count > kMaxRootBatch)
        count = kMaxRootBatch;
    for (int k = 0; k < count; ++k) {
        copies[k].status = image_status(ImageStatus::ok);
        copies[k].stored[0] = '\0';
    }
    put_plain(stage, copies, count);
    for (int k = 0; k < count; ++k) {
        BatchCopy& c = copies[k];
        if (is_ok(c) && c.stored[0] == '\0')
            put_alone(stage, c);
    }
}

} // namespace media
