#include "media/image_session.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/fat_directory.h"
#include "media/fat_file.h"
#include "media/fat_name.h"
#include "media/image_file.h"
#include "media/root_listing.h"
#include "media/stored_name.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/paths.h"

namespace media {

namespace {

struct Session {
    bool is_open;
    bool is_broken; // a failed step could not be undone: the copy is never committed
    bool is_on_device; // no copy: the drive's device itself is written
    DeviceWrites device;
    os::UniqueFd dir_fd;
    os::UniqueFd temp_fd;
    char temp_name[os::kTempNameBytes];
    char temp_path[os::kPathBytes];
    char dir_path[os::kPathBytes];
    char image_path[os::kPathBytes]; // the image itself, links resolved
    char image_name[os::kNameBytes];
    os::FileStamp image_stamp; // the image as its bytes were copied
    unsigned listing;          // the root listing of the copy as it is now, 0: none
};
Session session{false, false, false, {nullptr, nullptr}, os::UniqueFd(), os::UniqueFd(), "", "", "", "", "", {}, 0};

LeftTemp left{0, "", ""};
// A file set aside on a device that could not be removed again, "" for none.
char left_aside[os::kNameBytes] = "";

unsigned char chunk[1 << 16];

ImageStatus ok() { return image_status(ImageStatus::ok); }

ImageStatus system_status(int error) { return image_status(ImageStatus::system, error); }

// A name for the file being replaced while its successor is put in and
// read back: one the root does not hold.
ImageStatus aside_name(char* out)
{
    for (int n = 0; n < 100; ++n) {
        std::snprintf(out, os::kNameBytes, "~ZEBOLD%02d.TMP", n);
        bool is_there = false;
        char stored[os::kNameBytes];
        const ImageStatus found = image_find(out, &is_there, stored);
        if (found.kind != ImageStatus::ok || !is_there)
            return found;
    }
    return image_status(ImageStatus::name_taken);
}

// Copies the image's bytes, from the start of `image_fd`, into the
// session's temporary file.
int copy_image(int image_fd)
{
    int error = 0;
    for (;;) {
        const os::ReadResult got = os::read_full(image_fd, chunk, sizeof chunk);
        if ((error = got.error) != 0 || got.count == 0)
            break;
        if ((error = os::write_full(session.temp_fd.get(), chunk, got.count)) != 0)
            break;
    }
    return error;
}

// The copy's root is listed once and looked up in until the copy changes.
ImageStatus find_entry(const char* name, RootEntry* entry)
{
    if (!session.is_open)
        return image_status(ImageStatus::no_session);
    if (session.listing == 0 || session.listing != root_listing_generation()) {
        const ImageStatus listed = list_image_root(session.temp_path);
        if (listed.kind != ImageStatus::ok) {
            *entry = RootEntry{};
            return listed;
        }
        session.listing = root_listing_generation();
    }
    find_in_root_listing(name, entry);
    return ok();
}

void end_session()
{
    session.temp_fd.reset();
    if (session.temp_name[0] != '\0') {
        const int error = os::discard_temp_file(session.dir_fd.get(), session.temp_name);
        if (error != 0 && error != ENOENT) {
            left.error = error;
            std::snprintf(left.dir, sizeof left.dir, "%s", session.dir_path);
            std::snprintf(left.name, sizeof left.name, "%s", session.temp_name);
        }
    }
    session.dir_fd.reset();
    session.is_open = false;
    session.is_broken = false;
    session.is_on_device = false;
    session.device = DeviceWrites{nullptr, nullptr};
    session.temp_name[0] = '\0';
    session.temp_path[0] = '\0';
    session.dir_path[0] = '\0';
    session.image_path[0] = '\0';
    session.image_name[0] = '\0';
    session.image_stamp = {};
    session.listing = 0;
}

ImageStatus end_with(const ImageStatus& status)
{
    end_session();
    return status;
}

// Whether the image `info` tells of is not to be replaced by a copy (`why`
// then says so): another link of it would keep the old image.
bool is_refused(const os::PathInfo& info, ImageStatus* why)
{
    if (info.links <= 1)
        return false;
    char text[128];
    std::snprintf(text, sizeof text, "the image has %" PRIu64 " hard links, which writing it would split",
                  info.links);
    *why = image_status(ImageStatus::refused, 0, text);
    return true;
}

// The temporary copy takes the image's owner and group (root writing a
// user's image), before its mode: a change of owner clears the set-id bits.
ImageStatus take_owner_and_mode(const os::PathInfo& image)
{
    const os::PathInfo temp = os::stat_file(session.temp_fd.get());
    if (temp.error != 0)
        return system_status(temp.error);
    if (temp.owner != image.owner || temp.group != image.group) {
        if (const int error = os::set_owner(session.temp_fd.get(), image.owner, image.group); error != 0) {
            char text[160];
            std::snprintf(text, sizeof text, "its owner and group cannot be kept in the new image: %s",
                          std::strerror(error));
            return image_status(ImageStatus::refused, 0, text);
        }
    }
    // The image renamed back keeps its own mode, whatever the umask takes.
    const int error = os::set_permissions(session.temp_fd.get(), image.permissions);
    return error == 0 ? ok() : system_status(error);
}

// The session's temporary copy, beside the image, of the image open at
// `image_fd` as `image` describes it.
ImageStatus make_copy(int image_fd, const os::PathInfo& image)
{
    os::DirFile opened = os::open_directory(session.dir_path);
    if (opened.error != 0)
        return system_status(opened.error);
    session.dir_fd = std::move(opened.fd);
    os::TempFile temp = os::create_temp_file(session.dir_fd.get(), image.permissions);
    if (temp.error != 0)
        return system_status(temp.error);
    session.temp_fd = std::move(temp.fd);
    std::memcpy(session.temp_name, temp.name, sizeof session.temp_name);
    const ImageStatus owned = take_owner_and_mode(image);
    if (owned.kind != ImageStatus::ok)
        return owned;
    if (!os::merge_path(session.temp_path, sizeof session.temp_path, session.dir_path, temp.name))
        return system_status(ENAMETOOLONG);
    const int error = copy_image(image_fd);
    return error == 0 ? ok() : system_status(error);
}

bool is_same_stamp(const os::FileStamp& a, const os::FileStamp& b)
{
    return a.id == b.id && a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns;
}

// Whether the image is still the one the session copied: mtools takes no
// lock, so another program may have written it in the meantime.
bool is_image_unchanged()
{
    const os::PathInfo now = os::stat_path(session.image_path);
    return now.error == 0 && is_same_stamp(now.stamp, session.image_stamp);
}

} // namespace

ImageStatus image_begin(const char* image_path)
{
    image_abandon();
    // The file a link names takes the rename, never the link itself.
    if (const int error = os::real_path(image_path, session.image_path); error != 0)
        return end_with(system_status(error));
    os::split_path(session.image_path, session.dir_path, session.image_name);
    if (session.dir_path[0] == '\0')
        std::snprintf(session.dir_path, sizeof session.dir_path, "%s", ".");
    // The identity is taken before a byte is read, from the file that is read.
    const os::SourceFile image = os::open_source(session.image_path);
    if (image.error != 0)
        return end_with(system_status(image.error));
    if (!image.fd.is_open())
        return end_with(system_status(image.info.kind == os::FileKind::directory ? EISDIR : EINVAL));
    ImageStatus why{};
    if (is_refused(image.info, &why))
        return end_with(why);
    // The rename at the end would replace an image the user may not write.
    if (const int error = os::check_writable(session.image_path); error != 0)
        return end_with(system_status(error));
    session.image_stamp = image.info.stamp;
    const ImageStatus made = make_copy(image.fd.get(), image.info);
    if (made.kind != ImageStatus::ok)
        return end_with(made);
    session.is_open = true;
    return ok();
}

ImageStatus device_begin(const char* device_path, const DeviceWrites& writes)
{
    image_abandon();
    if (std::snprintf(session.temp_path, sizeof session.temp_path, "%s", device_path) >= static_cast<int>(sizeof session.temp_path))
        return end_with(system_status(ENAMETOOLONG));
    std::snprintf(session.image_path, sizeof session.image_path, "%s", device_path);
    session.is_on_device = true;
    session.device = writes;
    session.is_open = true;
    return ok();
}

bool is_device_session() { return session.is_open && session.is_on_device; }

ImageStatus device_commit()
{
    if (!session.is_open || !session.is_on_device)
        return image_status(ImageStatus::no_session);
    return end_with(image_settle_writes());
}

ImageStatus image_settle_writes()
{
    if (!session.is_on_device)
        return ok();
    const int error = session.device.settle(session.device.context);
    return error == 0 ? ok() : system_status(error);
}

// A hash that cannot be had (libcrypto) leaves the bytes' comparison alone.
ImageStatus image_compare_back(int medium_fd, const char* stored, int host_fd, const char* sha256)
{
    static os::Sha256 hash;
    RootEntry there{};
    const ImageStatus found = find_entry(stored, &there);
    if (found.kind != ImageStatus::ok)
        return found;
    if (!there.is_there || std::strcmp(there.stored, stored) != 0)
        return image_status(ImageStatus::tool, 0, "not in the image after its copy");
    const bool is_hashed = sha256[0] != '\0' && hash.begin();
    const ImageStatus same =
        fat_file_equals(medium_fd, there.first_cluster, there.size, host_fd, is_hashed ? &hash : nullptr);
    char read_back[os::kSha256HexBytes];
    if (same.kind != ImageStatus::ok || !is_hashed || !hash.finish_hex(read_back))
        return same;
    return std::strcmp(read_back, sha256) == 0 ? same : image_status(ImageStatus::differs);
}

bool image_left_aside(char* name)
{
    if (left_aside[0] == '\0')
        return false;
    std::memcpy(name, left_aside, sizeof left_aside);
    left_aside[0] = '\0';
    return true;
}

os::FileId image_file_id() { return session.image_stamp.id; }

const char* image_copy_path() { return session.is_open ? session.temp_path : ""; }

void image_mark_broken() { session.is_broken = true; }

void image_copy_changed() { session.listing = 0; }

ImageStatus image_find_entry(const char* name, RootEntry* entry) { return find_entry(name, entry); }



ImageStatus image_find(const char* name, bool* is_there, char* stored)
{
    RootEntry entry{};
    const ImageStatus found = find_entry(name, &entry);
    *is_there = entry.is_there;
    std::memcpy(stored, entry.stored, os::kNameBytes);
    return found;
}

namespace {

// A step that could not be undone: an image's copy is then never
// committed; a device has no copy to drop, so the copy's failure says it.
void cannot_undo(ImageStatus* step, const char* what)
{
    if (!session.is_on_device) {
        session.is_broken = true;
        return;
    }
    add_to_status(step, what);
}

// The copy listed as `stored` read back through the medium's FAT and
// compared with the host file.
ImageStatus reads_back_through_fat(const char* host_path, const char* stored, const char* sha256)
{
    image_copy_changed();
    ImageStatus step = image_settle_writes();
    if (step.kind != ImageStatus::ok)
        return step;
    const FatMediumFile medium = open_fat_medium(session.temp_path);
    if (medium.error != 0)
        return system_status(medium.error);
    if ((step = read_fat_of(medium.fd.get())).kind != ImageStatus::ok)
        return step;
    const os::SourceFile host = os::open_source(host_path);
    if (host.error != 0 || !host.fd.is_open())
        return system_status(host.error != 0 ? host.error : EINVAL);
    return image_compare_back(medium.fd.get(), stored, host.fd.get(), sha256);
}

// The copy put in under `name` and read back, as `stored`; taken out again
// when it does not read back equal.
ImageStatus put_and_read_back(const char* host_path, const char* name, char* stored, const char* sha256)
{
    const char* image = session.temp_path;
    ImageStatus step = keep_root_before(image);
    if (step.kind != ImageStatus::ok)
        return step;
    const bool is_faulted = is_read_back_faulted();
    step = copy_into_root(image, host_path, name);
    if (step.kind == ImageStatus::ok)
        step = listed_as(image, name, stored);
    if (step.kind != ImageStatus::ok)
        return step;
    step = is_faulted ? image_status(ImageStatus::differs) : reads_back_through_fat(host_path, stored, sha256);
    if (step.kind != ImageStatus::ok && delete_in_root(image, stored).kind != ImageStatus::ok)
        cannot_undo(&step, "it cannot be removed from the diskette");
    return step;
}

// The file put under `name`, a file of that name set aside until the new
// one reads back equal.
ImageStatus put_in_place(const char* host_path, const char* name, char* stored, const char* sha256)
{
    const FatNameFault fault = check_fat_name(name);
    if (fault != FatNameFault::none)
        return image_status(ImageStatus::bad_name, 0, fat_name_fault_text(fault));
    RootEntry there{};
    ImageStatus step = find_entry(name, &there);
    if (step.kind != ImageStatus::ok)
        return step;
    if (there.is_there && there.is_directory)
        return system_status(EISDIR);
    if (there.is_alias)
        return image_status(ImageStatus::name_taken);
    const char* image = session.temp_path;
    char aside[os::kNameBytes] = "";
    if (there.is_there) {
        if ((step = aside_name(aside)).kind != ImageStatus::ok ||
            (step = rename_in_root(image, there.stored, aside)).kind != ImageStatus::ok)
            return step;
    }
    step = put_and_read_back(host_path, name, stored, sha256);
    if (step.kind != ImageStatus::ok) {
        if (there.is_there && rename_in_root(image, aside, there.stored).kind != ImageStatus::ok)
            cannot_undo(&step, "the file it was to replace is left under another name");
        return step;
    }
    if (there.is_there && delete_in_root(image, aside).kind != ImageStatus::ok) {
        if (session.is_on_device)
            std::snprintf(left_aside, sizeof left_aside, "%s", aside);
        else
            session.is_broken = true;
    }
    return ok();
}

} // namespace

ImageStatus image_put(const char* host_path, const char* name, char* stored, const char* sha256)
{
    const ImageStatus put = put_in_place(host_path, name, stored, sha256);
    image_copy_changed();
    return put;
}

ImageStatus image_put(const char* host_path, const char* name)
{
    char stored[os::kNameBytes];
    return image_put(host_path, name, stored);
}

ImageStatus image_commit(os::FileLock& image_lock)
{
    if (!session.is_open || session.is_on_device)
        return image_status(ImageStatus::no_session);
    if (session.is_broken)
        return end_with(image_status(ImageStatus::tool, 0,
                                     "a failed step in the image could not be undone; the image is kept as it was"));
    int error = os::sync_file(session.temp_fd.get());
    if (error == 0)
        error = session.temp_fd.close();
    if (error != 0)
        return end_with(system_status(error));
    // Locked before the rename, so that no other run locks the new image
    // first. Nobody else knows the copy's name: a refusal comes from the
    // copy's own temporary-file lock where flock is made of byte-range
    // locks (NFS), and then the new image is locked right after the rename.
    os::LockedFile next = os::lock_file_at(session.dir_fd.get(), session.temp_name);
    const bool is_locked_after = next.error == EWOULDBLOCK;
    if (next.error != 0 && !is_locked_after)
        return end_with(system_status(next.error));
    if (!is_image_unchanged())
        return end_with(image_status(ImageStatus::refused, 0,
                                     "changed by another program during the copy; none of these copies is made"));
    if ((error = os::commit_temp_file(session.dir_fd.get(), session.temp_name, session.image_name)) != 0)
        return end_with(system_status(error));
    session.temp_name[0] = '\0';
    if (is_locked_after)
        next = os::lock_file(session.image_path);
    image_lock = std::move(next.lock); // the old image's lock goes only now
    error = os::sync_directory(session.dir_fd.get());
    return end_with(error == 0 ? ok() : system_status(error));
}

ImageStatus image_commit()
{
    os::FileLock unheld;
    return image_commit(unheld);
}

void image_abandon() { end_session(); }

LeftTemp image_left_temp()
{
    const LeftTemp told = left;
    left = LeftTemp{0, "", ""};
    return told;
}

} // namespace media
