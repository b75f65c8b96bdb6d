/*
 * Takes a block device as a drive's diskette and turns each obstacle into a DriveSpace with a
 * message for the user. choose_device opens it exclusively, checks size and write protection, then
 * has read_diskette read and judge the FAT; the descriptor stays in the DeviceChoice only when the
 * result is ok. reread_device is the reading step, also usable later on the held descriptor.
 * check_device_setting looks without taking the device, and relabel_device takes a hold of its own
 * for one change.
 */
#include "media/device_drive.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/fat_image.h"
#include "media/image_choice.h"
#include "media/mtools.h"
#include "os/block_device.h"
#include "os/file_io.h"

namespace media {

namespace {

// The drive refused at its prompt with "Drive X: PATH <what>" and the remedy.
DriveSpace refuse(const DeviceChoice& c, const char* what, const char* remedy)
{
    // The path is cut at 300 bytes and the reason at 180, and snprintf bounds the whole to the
    // size of DriveSpace's message.
    char message[sizeof(DriveSpace{}.message)];
    std::snprintf(message, sizeof message, "Drive %c: %.300s %.180s", c.setting->letter, c.path, what);
    return unfit_space(message, remedy);
}

DriveSpace write_protected(const DeviceChoice& c)
{
    char message[64];
    std::snprintf(message, sizeof message, "The diskette in %c: is write-protected.", c.setting->letter);
    return unfit_space(message, "");
}

DriveSpace busy(const DeviceChoice& c)
{
    // A mount point tells the two causes of EBUSY apart: with one, the remedy is the umount
    // command for it; without one, some other program holds the device.
    char mount_point[os::kPathBytes];
    if (!os::mount_point_of(c.path, mount_point, sizeof mount_point))
        return refuse(c, "is in use by another program (mounted, or opened exclusively)",
                      "end that use to write it here.");
    char what[os::kPathBytes + 32];
    char remedy[os::kPathBytes + 64];
    std::snprintf(what, sizeof what, "is mounted on %.300s", mount_point);
    std::snprintf(remedy, sizeof remedy, "unmount it (umount %.200s) to use it as a drive.", mount_point);
    return refuse(c, what, remedy);
}

// The invalid drive's line for a device this user may not open, with the
// group that usually may (/dev/sdX: disk, /dev/fd0: floppy).
DriveSpace not_permitted(const DeviceChoice& c, int error)
{
    const DriveSetting& d = *c.setting;
    // Invalid rather than unfit: another diskette in the drive would not change who may open the
    // device.
    DriveSpace space = invalid_space();
    char group[64];
    // A node owned by group root is handled like one whose group cannot be found, and the message
    // then names root alone.
    if (os::node_group_name(c.path, group, sizeof group) && std::strcmp(group, "root") != 0)
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: %s=%.200s: %s; members of the group %.31s may use it"
                      " (sudo adduser $USER %.31s, then log in again)",
                      d.letter, d.drive_name, d.setting, std::strerror(error), group, group);
    else
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: %s=%.300s: %s; only root may use it",
                      d.letter, d.drive_name, d.setting, std::strerror(error));
    return space;
}

DriveSpace too_large(const DeviceChoice& c, std::uint64_t bytes)
{
    const DriveSetting& d = *c.setting;
    DriveSpace space = invalid_space();
    std::snprintf(space.message, sizeof space.message,
                  "zeb: drive %c: %s=%.300s: the device holds %" PRIu64 " bytes, more than any diskette (2.88M, %" PRIu64
                  " bytes): a disk, not a diskette drive?",
                  d.letter, d.drive_name, d.setting, bytes, kMaxDisketteBytes);
    return space;
}

// The standard geometry of a diskette of `bytes`, else the drive's format's,
// else 1.44M's.
DisketteGeometry format_for(const DeviceChoice& c, std::uint64_t bytes)
{
    for (const DisketteGeometry& g : kStandardGeometries) {
        // The cast makes the whole product 64-bit. For example, 80 tracks, 2 heads and 18 sectors
        // of 512 bytes give 1474560, the 1.44M diskette.
        if (static_cast<std::uint64_t>(g.tracks) * g.heads * g.sectors_per_track * 512 == bytes)
            return g;
    }
    DisketteGeometry g{};
    // Reached when the size matches no standard diskette; the 1.44M fallback applies when the
    // drive's format text names no standard geometry either, so that the mformat command still has
    // numbers.
    if (!standard_geometry(virtual_format_text(*c.setting), &g))
        standard_geometry("1.44M", &g);
    return g;
}

// The program never formats a diskette itself: it says what would.
DriveSpace not_fat(const DeviceChoice& c, const ImageSpace& space)
{
    // A medium can be rejected although its boot sector shows no fault; the text then blames a
    // device shorter than the file system on it.
    char what[160];
    std::snprintf(what, sizeof what, "holds no diskette with a FAT12 or FAT16 file system (%s)",
                  space.fault == BootSectorFault::none ? "shorter than its file system"
                                                       : boot_sector_fault_text(space.fault));
    char device[os::kPathBytes];
    // The command shows the resolved device name, or the path as given when it cannot be resolved.
    if (os::real_path(c.path, device) != 0)
        std::snprintf(device, sizeof device, "%s", c.path);
    const DisketteGeometry g = format_for(c, c.bytes);
    char remedy[os::kPathBytes + 96];
    std::snprintf(remedy, sizeof remedy, "format it, erasing it, with: mformat -i %.200s -t %u -h %u -s %u ::", device,
                  g.tracks, g.heads, g.sectors_per_track);
    return refuse(c, what, remedy);
}

DriveSpace open_failure(const DeviceChoice& c, int error)
{
    // Sorts the errno of a failed exclusive open into what the user can act on; an errno without a
    // case of its own is shown as the system's text.
    switch (error) {
    case EBUSY:
        return busy(c);
    case EROFS:
        return write_protected(c);
    case EACCES:
    case EPERM:
        // Some drivers refuse a write-protected medium so; the node's
        // permissions tell which.
        return os::check_writable(c.path) == 0 ? write_protected(c) : not_permitted(c, error);
    case ENOMEDIUM:
    case ENXIO:
        return refuse(c, "has no diskette in it", "");
    default: {
        char what[160];
        std::snprintf(what, sizeof what, "cannot be opened: %s", std::strerror(error));
        return refuse(c, what, "");
    }
    }
}

// The diskette in the held device: its FAT, unless it cannot be read, has
// none, or one that a write must not trust.
DriveSpace read_diskette(DeviceChoice& c)
{
    // EINVAL passes because reread_device also returns it for a medium that was read but has no
    // usable FAT, which the status check below turns into the mformat advice. Another errno, such
    // as EIO, ends here.
    const int error = reread_device(c.device.get(), c.bytes, &c.space);
    if (error != 0 && error != EINVAL) {
        char what[160];
        std::snprintf(what, sizeof what, "cannot be read: %s", std::strerror(error));
        return refuse(c, what, "");
    }
    if (c.space.status == ImageSpace::not_image)
        return not_fat(c, c.space);
    // Checked before the free space is judged, since free clusters counted from a damaged FAT are
    // no basis for writing.
    if (c.space.damage.kind != FatDamage::none) {
        char damage[160];
        describe_fat_damage(c.space.damage, damage, sizeof damage);
        char what[200];
        std::snprintf(what, sizeof what, "holds a damaged diskette: %s", damage);
        return refuse(c, what, "repair it with fsck.fat (dosfstools) to use it.");
    }
    const FatJudging judging{c.drive, c.setting->letter, c.path, c.label, "format it afresh to use it."};
    return judge_fat_space(judging, c.space, &c.volume);
}

} // namespace

int reread_device(int device_fd, std::uint64_t bytes, ImageSpace* space)
{
    // Without this, a diskette changed while the descriptor stayed open could be answered from
    // cached blocks of the previous one. When it fails, *space is left as it was.
    if (const int error = os::drop_device_buffers(device_fd); error != 0)
        return error;
    *space = read_fat_space(device_fd, bytes);
    if (space->status == ImageSpace::failed)
        return space->error;
    return space->status == ImageSpace::ok ? 0 : EINVAL;
}

bool relabel_device(const char* path, const char* label, std::uint32_t serial, char* message,
                    std::size_t message_size)
{
    const os::BlockDevice held = os::open_block_device(path, os::DeviceUse::write_exclusive);
    // A failed open puts its errno into the facts, so the one test below covers the open, the
    // query and write protection.
    const os::DeviceFacts facts = held.error == 0 ? os::device_facts(held.fd.get()) : os::DeviceFacts{held.error, 0, false};
    if (facts.error != 0 || facts.is_read_only) {
        std::snprintf(message, message_size, "%s",
                      facts.is_read_only   ? "holds a write-protected diskette"
                      : facts.error == EBUSY ? "is mounted, or in use by another program"
                                             : std::strerror(facts.error));
        return false;
    }
    // The write setting points at this local, so it is cleared right after relabel_image and
    // before the function can return. The null members mean that no progress callback is given.
    const InPlaceWrite write{facts.bytes, nullptr, nullptr};
    set_in_place_write(&write);
    const bool is_labelled = relabel_image(path, label, serial, message, message_size);
    set_in_place_write(nullptr);
    // Synced even when relabelling failed, as part of it may have been written. The buffers are
    // dropped only after a successful sync.
    int error = os::sync_file(held.fd.get());
    if (error == 0)
        error = os::drop_device_buffers(held.fd.get());
    // A sync error is told only when the labelling succeeded; otherwise relabel_image's own
    // message stays.
    if (is_labelled && error != 0)
        std::snprintf(message, message_size, "%s", std::strerror(error));
    return is_labelled && error == 0;
}

bool is_same_diskette(const ImageSpace& a, const ImageSpace& b)
{
    // Two failed readings do not count as the same diskette. Equal serial and label are not enough
    // either: 100 free clusters against 90 means the contents changed.
    return a.status == ImageSpace::ok && b.status == ImageSpace::ok && a.has_serial == b.has_serial &&
           a.serial == b.serial && a.has_label == b.has_label && std::strcmp(a.label, b.label) == 0 &&
           a.free_clusters == b.free_clusters && a.free_entries == b.free_entries &&
           a.cluster_bytes == b.cluster_bytes;
}

DriveSpace choose_device(DeviceChoice& c)
{
    // A descriptor still held from an earlier choice would make the exclusive open below fail with
    // EBUSY.
    c.device.reset();
    os::BlockDevice opened = os::open_block_device(c.path, os::DeviceUse::write_exclusive);
    // ENOTBLK means the path is no block device, a matter of the setting and not of the diskette,
    // so it skips open_failure.
    if (opened.error != 0)
        return opened.error == ENOTBLK ? drive_failure(*c.setting, c.path, "", ENOTBLK) : open_failure(c, opened.error);
    const os::DeviceFacts facts = os::device_facts(opened.fd.get());
    if (facts.error != 0)
        return drive_failure(*c.setting, c.path, "", facts.error);
    if (facts.bytes > kMaxDisketteBytes)
        return too_large(c, facts.bytes);
    // An empty drive may open without error and report size 0. Testing this before write
    // protection keeps it from being called write-protected.
    if (facts.bytes == 0)
        return refuse(c, "has no diskette in it", "");
    if (facts.is_read_only)
        return write_protected(c);
    // Size and descriptor go into c first because read_diskette reads through both.
    c.bytes = facts.bytes;
    c.device = std::move(opened.fd);
    DriveSpace space = read_diskette(c);
    // A refused diskette is let go, so that it can be formatted, repaired or exchanged before the
    // next try.
    if (space.status != DriveSpace::ok)
        c.device.reset();
    return space;
}

DriveSpace check_device_setting(const DeviceChoice& c)
{
    // Only a lack of permission is final here; another error is left for the open below to meet.
    if (const int error = os::check_writable(c.path); error == EACCES || error == EPERM)
        return not_permitted(c, error);
    const os::BlockDevice looked = os::open_block_device(c.path, os::DeviceUse::look);
    // An open that fails for another reason, such as a missing diskette, is no complaint about the
    // setting; choose_device reports it when the drive is used.
    if (looked.error != 0)
        return looked.error == EACCES || looked.error == EPERM ? not_permitted(c, looked.error) : DriveSpace{};
    const os::DeviceFacts facts = os::device_facts(looked.fd.get());
    return facts.error == 0 && facts.bytes > kMaxDisketteBytes ? too_large(c, facts.bytes) : DriveSpace{};
}

} // namespace media
