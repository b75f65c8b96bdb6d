#include "media/image_medium.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/fat_name.h"
#include "media/image_file.h"
#include "media/image_session.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/file_lock.h"
#include "os/paths.h"
#include "os/temp_files.h"

namespace media {

namespace {

// The images this run wrote into and the names it wrote there, so that the
// copy can tell its own copies: an image by its directory, its name there
// and its volume serial (a commit gives the image a new inode, so the inode
// cannot tell it), a name as FAT compares names.
constexpr int kMaxImages = 1000;
constexpr int kMaxEntries = 1000;

struct ImageKey {
    os::FileId dir;
    char name[os::kNameBytes];
    std::uint32_t serial;
};
ImageKey image_keys[kMaxImages];
int image_count = 0;

struct EntryKey {
    int image;
    char name[os::kNameBytes];
};
EntryKey entry_keys[kMaxEntries];
int entry_count = 0;

// The row of the image in the table, a new one when `is_new` allows; -1
// when the table is full.
int image_row(const ImageKey& key)
{
    for (int i = 0; i < image_count; ++i) {
        const ImageKey& k = image_keys[i];
        if (k.dir == key.dir && k.serial == key.serial && std::strcmp(k.name, key.name) == 0)
            return i;
    }
    if (image_count == kMaxImages)
        return -1;
    image_keys[image_count] = key;
    return image_count++;
}

// The identity of the name in the image of row `image`: false when this
// run wrote no such name there and `is_new` is false, or the table is full.
bool entry_id(int image, const char* name, bool is_new, CopyId* out)
{
    for (int e = 0; e < entry_count; ++e) {
        if (entry_keys[e].image == image && fat_names_equal(entry_keys[e].name, name)) {
            *out = CopyId{CopyId::Kind::entry, {}, image, e};
            return true;
        }
    }
    if (!is_new || image < 0 || entry_count == kMaxEntries || std::strlen(name) > os::kNameMax)
        return false;
    entry_keys[entry_count].image = image;
    std::memcpy(entry_keys[entry_count].name, name, std::strlen(name) + 1);
    *out = CopyId{CopyId::Kind::entry, {}, image, entry_count++};
    return true;
}

Failure failure_of_status(const ImageStatus& status)
{
    return status.kind == ImageStatus::system ? failure_of(status.error) : failure_saying(image_status_text(status));
}

constexpr FormatNameList kStandardFormatNames = list_standard_formats(nullptr);

// The invalid drive's line for an image that cannot be read, or is none.
DriveSpace image_failure(const DriveSetting& d, const char* path, const ImageSpace& image)
{
    if (image.status == ImageSpace::failed)
        return drive_failure(d, path, "", image.error);
    DriveSpace space = invalid_space();
    std::snprintf(space.message, sizeof space.message,
                  "zeb: drive %c: %s=%.160s: %.160s is no FAT12 or FAT16 diskette image (%s)", d.letter,
                  d.drive_name, d.setting, path,
                  image.fault == BootSectorFault::none ? "shorter than its file system"
                                                       : boot_sector_fault_text(image.fault));
    return space;
}

class ImageMedium final : public Medium {
public:
    void bind(int drive, const DriveSetting& d, const char* path);

    DriveSpace insert() override;
    DriveSpace check_setting() override;
    const char* path() const override { return path_; }
    bool shown_name(const char* name, char* out, std::size_t out_size) const override
    {
        const int length = std::snprintf(out, out_size, "%s::%s", path_, name);
        return length >= 0 && static_cast<std::size_t>(length) < out_size;
    }
    Failure begin_call(CallListener& listener) override;
    bool is_backing_file(const os::FileId& file) const override { return file == image_file_id(); }
    void settle_name(const char*) override {}
    NameAt look_up(const char* name) override;
    CopyFile open_copy(const char* name, unsigned source_permissions) override;
    Failure put(int member, CopyFile& file, const char* name) override;
    void drop(CopyFile& file) override;
    bool end_call(CallEnd& end) override;
    void release() override { lock_.release(); }

private:
    DriveSpace take_image();
    DriveSpace check_new_image(DisketteGeometry* geometry);
    bool make_image_now(char* why, std::size_t why_size);
    DriveSpace make_missing_image();
    DriveSpace unmade_space();
    void remove_if_unkept();
    DriveSpace dangling_link();
    DriveSpace read_locked_image();
    DriveSpace judge_image(const ImageSpace& image);
    DriveSpace refuse(const char* what, const char* remedy);
    int hold_directory();
    void discard(const char* temp_name);
    void tell_left_temp();

    int drive_ = 0;
    const DriveSetting* setting_ = nullptr;
    char path_[os::kPathBytes] = "";
    // Held from the drive's choice to the diskette's accept, so that another
    // run cannot write the image beside this one; each commit passes it on.
    os::FileLock lock_;
    // A numbered image not there yet: made when a call begins in it, and
    // taken away again when the call keeps no copy.
    bool is_unmade_ = false;
    bool is_made_in_call_ = false;
    int kept_in_call_ = 0;

    // The call: its listener, the image's directory where each file's host
    // temporary copy is made, and the image's row in the table.
    CallListener* listener_ = nullptr;
    os::UniqueFd dir_fd_;
    char dir_path_[os::kPathBytes] = "";
    int image_ = -1;
};

ImageMedium images[kDrives];

void ImageMedium::bind(int drive, const DriveSetting& d, const char* path)
{
    drive_ = drive;
    setting_ = &d;
    std::snprintf(path_, sizeof path_, "%s", path);
}

// A new image needs a standard format and a directory to stand in; ok with
// the format's geometry, else the invalid drive's line.
DriveSpace ImageMedium::check_new_image(DisketteGeometry* geometry)
{
    const DriveSetting& d = *setting_;
    const char* format_text = virtual_format_text(d);
    DriveSpace space = invalid_space();
    if (!standard_geometry(format_text, geometry)) {
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: %s=%s cannot format the new image %.200s (%s)", d.letter, d.format_name,
                      format_text, path_, kStandardFormatNames.text);
        return space;
    }
    char dir[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(path_, dir, name);
    if (const int error = os::check_directory(dir[0] == '\0' ? "." : dir); error != 0) {
        std::snprintf(space.message, sizeof space.message,
                      "zeb: drive %c: %s=%.160s: %.160s: its directory cannot be opened: %s", d.letter, d.drive_name,
                      d.setting, path_, std::strerror(error));
        return space;
    }
    space.status = DriveSpace::ok;
    return space;
}

// False with `why` when the image could not be made.
bool ImageMedium::make_image_now(char* why, std::size_t why_size)
{
    DisketteGeometry geometry{};
    if (!standard_geometry(virtual_format_text(*setting_), &geometry)) {
        std::snprintf(why, why_size, "%s", "no standard format to make the image in");
        return false;
    }
    return make_image(path_, geometry, why, why_size);
}

// A missing image comes into being, formatted in the drive's format.
DriveSpace ImageMedium::make_missing_image()
{
    const DriveSetting& d = *setting_;
    DisketteGeometry geometry{};
    DriveSpace space = check_new_image(&geometry);
    if (space.status != DriveSpace::ok)
        return space;
    char why[256];
    if (!make_image_now(why, sizeof why)) {
        space = invalid_space();
        std::snprintf(space.message, sizeof space.message, "zeb: drive %c: %s=%.160s: %.160s: %.150s", d.letter,
                      d.drive_name, d.setting, path_, why);
    }
    return space;
}

// A numbered image not made yet offers what a fresh one of its format has.
DriveSpace ImageMedium::unmade_space()
{
    DisketteGeometry geometry{};
    const DriveSpace checked = check_new_image(&geometry);
    if (checked.status != DriveSpace::ok)
        return checked;
    is_unmade_ = true;
    return judge_space(drive_, geometry.data_clusters, geometry.cluster_bytes, nullptr);
}

// An existing image's free clusters as the drive's units, or why they do
// not fit the program's counters: no format setting changes them, so the
// remedy names the image instead.
DriveSpace ImageMedium::judge_image(const ImageSpace& image)
{
    DriveSpace space = judge_space(drive_, image.free_clusters, image.cluster_bytes, nullptr);
    if (space.status == DriveSpace::ok)
        return space;
    const char letter = setting_->letter;
    if (image.cluster_bytes > kMaxUnitBytes)
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %.200s has clusters of %" PRIu64 " bytes, which no diskette has (1 to %" PRIu64
                      " bytes)",
                      letter, path_, image.cluster_bytes, kMaxUnitBytes);
    else
        std::snprintf(space.message, sizeof space.message,
                      "Drive %c: %.200s has %" PRIu64 " free clusters, more than a diskette holds", letter, path_,
                      image.free_clusters);
    std::snprintf(space.remedy, sizeof space.remedy, "set %s to a diskette's image.", setting_->drive_name);
    return space;
}

// The drive refused at its prompt, with the notice "Drive X: PATH <what>".
DriveSpace ImageMedium::refuse(const char* what, const char* remedy)
{
    char message[sizeof(DriveSpace{}.message)];
    std::snprintf(message, sizeof message, "Drive %c: %.300s %s", setting_->letter, path_, what);
    return unfit_space(message, remedy);
}

// The image read under its lock: its free clusters, unless it is no FAT12
// or FAT16 image (an invalid drive), or one that a write must not trust
// or would split.
DriveSpace ImageMedium::read_locked_image()
{
    const ImageSpace image = read_image_space(path_);
    if (image.status != ImageSpace::ok)
        return image_failure(*setting_, path_, image);
    if (image.damage.kind != FatDamage::none) {
        char damage[160];
        describe_fat_damage(image.damage, damage, sizeof damage);
        char what[200];
        std::snprintf(what, sizeof what, "is damaged: %s", damage);
        return refuse(what, "repair it with fsck.fat (dosfstools) to use it.");
    }
    const os::PathInfo info = os::stat_path(path_);
    if (info.error == 0 && info.links > 1) {
        char what[96];
        std::snprintf(what, sizeof what, "has %" PRIu64 " hard links, which writing it would split", info.links);
        return refuse(what, "remove its other links, or name a copy of it, to use it.");
    }
    DriveSpace space = judge_image(image);
    space.is_root_full = !image.has_free_entry;
    return space;
}

// A link whose target is missing: an image made at its name would fail on
// the link, and one made where it points is not what was named.
bool is_dangling_link(const char* path)
{
    const os::PathInfo named = os::lstat_path(path);
    return named.error == 0 && named.kind == os::FileKind::symlink;
}

DriveSpace ImageMedium::dangling_link()
{
    const DriveSetting& d = *setting_;
    DriveSpace space = invalid_space();
    std::snprintf(space.message, sizeof space.message,
                  "zeb: drive %c: %s=%.160s: %.160s is a symbolic link to a missing file;"
                  " no image is made through a link",
                  d.letter, d.drive_name, d.setting, path_);
    return space;
}

// A missing image is made; an existing one is locked and only read, and one
// without a sound FAT12/FAT16 file system is never written. The lock is
// kept when the drive is taken.
DriveSpace ImageMedium::take_image()
{
    const DriveSetting& d = *setting_;
    const os::PathInfo there = os::stat_path(path_);
    if (there.error == ENOENT) {
        if (is_dangling_link(path_))
            return dangling_link();
        const DriveSpace made = make_missing_image();
        // Made by another run in the meantime, it is taken as it is.
        if (made.status != DriveSpace::ok && os::stat_path(path_).error != 0)
            return made;
    } else if (there.error != 0) {
        return drive_failure(d, path_, "", there.error);
    } else if (there.kind != os::FileKind::regular) {
        return drive_failure(d, path_, "", there.kind == os::FileKind::directory ? EISDIR : EINVAL);
    }
    os::LockedFile locked = os::lock_file(path_);
    if (locked.error == EWOULDBLOCK)
        return refuse("is in use: another run holds its lock", "");
    if (locked.error != 0)
        return drive_failure(d, path_, "", locked.error);
    DriveSpace space = read_locked_image();
    if (space.status == DriveSpace::ok)
        lock_ = std::move(locked.lock);
    return space;
}

// The stale temporary copies beside the image go first, as in a directory.
// A numbered image not there yet is made when the first copy of a call
// goes in, never for a diskette that receives nothing.
DriveSpace ImageMedium::insert()
{
    lock_.release();
    is_unmade_ = false;
    char dir[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(path_, dir, name);
    const os::StaleTemps stale = os::remove_stale_temps(dir[0] == '\0' ? "." : dir);
    const bool is_missing = os::stat_path(path_).error == ENOENT && !is_dangling_link(path_);
    DriveSpace space = is_missing && setting_->is_numbered ? unmade_space() : take_image();
    space.stale = stale;
    return space;
}

DriveSpace ImageMedium::check_setting()
{
    const os::PathInfo there = os::stat_path(path_);
    if (there.error == ENOENT) {
        DisketteGeometry geometry{};
        return check_new_image(&geometry);
    }
    if (there.error != 0)
        return drive_failure(*setting_, path_, "", there.error);
    const ImageSpace image = read_image_space(path_);
    return image.status == ImageSpace::ok ? DriveSpace{} : image_failure(*setting_, path_, image);
}

// The image as the run's table knows it: the directory of the file the
// drive's name leads to (links followed), the file's name there, its serial.
int identify_image(const char* path)
{
    char real[os::kPathBytes];
    if (os::real_path(path, real) != 0)
        return -1;
    ImageKey key{};
    char dir[os::kPathBytes];
    os::split_path(real, dir, key.name);
    const os::PathInfo dir_info = os::stat_path(dir[0] == '\0' ? "." : dir);
    const ImageSpace space = read_image_space(real);
    if (dir_info.error != 0 || space.status != ImageSpace::ok)
        return -1;
    key.dir = dir_info.stamp.id;
    key.serial = space.serial;
    return image_row(key);
}

// The temporary copy of the image that its session could not remove.
void ImageMedium::tell_left_temp()
{
    const LeftTemp left = image_left_temp();
    if (left.error != 0)
        listener_->temp_left(left.dir, left.name, left.error);
}

// The image locked again when the lock is not on the file at the name: a
// medium made after the drive's choice, or an image put there since.
Failure ImageMedium::begin_call(CallListener& listener)
{
    listener_ = &listener;
    dir_fd_.reset();
    dir_path_[0] = '\0';
    is_made_in_call_ = false;
    kept_in_call_ = 0;
    if (is_unmade_) {
        char why[256];
        if (!make_image_now(why, sizeof why))
            return failure_saying(why);
        is_unmade_ = false;
        is_made_in_call_ = true;
    }
    if (!os::holds_file_at(lock_, path_)) {
        os::LockedFile locked = os::lock_file(path_);
        if (locked.error != 0) {
            remove_if_unkept();
            return locked.error == EWOULDBLOCK ? failure_saying("in use: another run holds its lock")
                                               : failure_of(locked.error);
        }
        lock_ = std::move(locked.lock);
    }
    image_ = identify_image(path_);
    const ImageStatus begun = image_begin(path_);
    tell_left_temp();
    if (begun.kind == ImageStatus::ok)
        return no_failure();
    remove_if_unkept(); // no call takes place in it
    return failure_of_status(begun);
}

NameAt ImageMedium::look_up(const char* name)
{
    NameAt at{NameAt::Kind::free, CopyId{CopyId::Kind::none, {}, 0, 0}, no_failure()};
    // Before any program runs, which also keeps their wildcards out.
    const FatNameFault fault = check_fat_name(name);
    if (fault != FatNameFault::none) {
        at.kind = NameAt::Kind::refused;
        at.why = failure_saying(fat_name_fault_text(fault));
        return at;
    }
    bool is_there = false;
    char stored[os::kNameBytes];
    const ImageStatus found = image_find(name, &is_there, stored);
    if (found.kind != ImageStatus::ok) {
        at.kind = NameAt::Kind::refused;
        at.why = failure_of_status(found);
        return at;
    }
    if (is_there) {
        // Another file of the name is replaced, unless this run wrote it.
        at.kind = NameAt::Kind::file;
        entry_id(image_, stored, false, &at.id);
    }
    return at;
}

// The image's directory, held for the call: each file's host temporary copy
// is made there. 0, or the errno of its open.
int ImageMedium::hold_directory()
{
    if (dir_fd_.is_open())
        return 0;
    char name[os::kNameBytes];
    os::split_path(path_, dir_path_, name);
    if (dir_path_[0] == '\0')
        std::snprintf(dir_path_, sizeof dir_path_, "%s", ".");
    const std::size_t length = std::strlen(dir_path_);
    if (length > 1 && dir_path_[length - 1] == '/')
        dir_path_[length - 1] = '\0';
    os::DirFile opened = os::open_directory(dir_path_);
    if (opened.error != 0)
        return opened.error;
    dir_fd_ = std::move(opened.fd);
    return 0;
}

CopyFile ImageMedium::open_copy(const char*, unsigned source_permissions)
{
    CopyFile file{0, os::UniqueFd(), ""};
    file.error = hold_directory();
    if (file.error != 0)
        return file;
    os::TempFile temp = os::create_temp_file(dir_fd_.get(), source_permissions);
    file.error = temp.error;
    if (file.error == 0) {
        file.fd = std::move(temp.fd);
        std::memcpy(file.temp_name, temp.name, sizeof file.temp_name);
    }
    return file;
}

void ImageMedium::discard(const char* temp_name)
{
    const int error = os::discard_temp_file(dir_fd_.get(), temp_name);
    if (error != 0 && error != ENOENT)
        listener_->temp_left(dir_path_, temp_name, error);
}

void ImageMedium::drop(CopyFile& file)
{
    if (file.temp_name[0] == '\0')
        return;
    file.fd.reset(); // the copy has failed already; only the removal matters
    discard(file.temp_name);
    file.temp_name[0] = '\0';
}

// The host file closed, put into the image, read back and compared there;
// the host file goes either way.
Failure ImageMedium::put(int member, CopyFile& file, const char* name)
{
    Failure why = failure_of(file.fd.close());
    char host_path[os::kPathBytes];
    if (!is_failure(why) && !os::merge_path(host_path, sizeof host_path, dir_path_, file.temp_name))
        why = failure_of(ENAMETOOLONG);
    if (!is_failure(why)) {
        const ImageStatus put = image_put(host_path, name);
        if (put.kind != ImageStatus::ok)
            why = failure_of_status(put);
    }
    CopyId id{};
    if (!is_failure(why) && !entry_id(image_, name, true, &id))
        why = failure_saying("too many copies in one run");
    drop(file);
    if (!is_failure(why)) {
        ++kept_in_call_;
        listener_->kept(member, id);
    }
    return why;
}

// An image the call made and kept nothing in goes again, so that no
// diskette is made that receives nothing.
void ImageMedium::remove_if_unkept()
{
    if (!is_made_in_call_)
        return;
    is_made_in_call_ = false;
    lock_.release();
    if (os::unlink_file(path_) == 0)
        is_unmade_ = true;
}

// The image's directory synced first, as for the host files' names, then
// the image's temporary copy renamed over it; either failing leaves the
// image as it was.
bool ImageMedium::end_call(CallEnd& end)
{
    if (is_made_in_call_ && kept_in_call_ == 0) {
        dir_fd_.reset();
        image_abandon();
        tell_left_temp();
        remove_if_unkept();
        return true;
    }
    const int error = dir_fd_.is_open() ? os::sync_directory(dir_fd_.get()) : 0;
    dir_fd_.reset();
    if (error != 0) {
        image_abandon();
        tell_left_temp();
        remove_if_unkept();
        end.why = failure_of(error);
        std::snprintf(end.where, sizeof end.where, "%s", dir_path_);
        return false;
    }
    const ImageStatus committed = image_commit(lock_);
    tell_left_temp();
    if (committed.kind == ImageStatus::ok) {
        is_made_in_call_ = false;
        return true;
    }
    remove_if_unkept();
    end.why = failure_of_status(committed);
    std::snprintf(end.where, sizeof end.where, "%s", path_);
    return false;
}

} // namespace

bool is_image_medium(const DriveSetting& d, const char* path)
{
    if (d.is_default)
        return false;
    if (is_image_name(path))
        return true;
    const os::PathInfo info = os::stat_path(path);
    return info.error == 0 && info.kind == os::FileKind::regular;
}

Medium& image_medium(int drive, const DriveSetting& d, const char* path)
{
    ImageMedium& medium = images[drive - 1];
    medium.bind(drive, d, path);
    return medium;
}

} // namespace media
