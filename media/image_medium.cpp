#include "media/image_medium.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/dos_name.h"
#include "media/fat_directory.h"
#include "media/fat_name.h"
#include "media/image_batch.h"
#include "media/image_choice.h"
#include "media/image_copies.h"
#include "media/image_file.h"
#include "media/image_session.h"
#include "media/name_settings.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/file_lock.h"
#include "os/file_times.h"
#include "os/paths.h"
#include "os/staging_folder.h"

namespace media {

namespace {

Failure failure_of_status(const ImageStatus& status)
{
    return status.kind == ImageStatus::system ? failure_of(status.error) : failure_saying(image_status_text(status));
}

// FAT's dates run from 1980 to 2107 in local time; mtools takes a host
// file's time as it is and wraps one outside them, so it is brought within.
std::int64_t fat_time_ns(std::int64_t mtime_ns)
{
    const std::int64_t first = os::local_time_ns(1980, 1, 1, 0, 0, 0);
    const std::int64_t last = os::local_time_ns(2107, 12, 31, 23, 59, 58);
    return mtime_ns < first ? first : mtime_ns > last ? last : mtime_ns;
}

class ImageMedium;

// The DOS names that the image's root and the call hold already.
class ImageNames final : public NameTaken {
public:
    explicit ImageNames(const ImageMedium& medium) : medium_(medium) {}
    bool is_taken(const char* dos_name) const override;

private:
    const ImageMedium& medium_;
};

class ImageMedium final : public Medium {
public:
    void bind(int drive, int diskette, const DriveSetting& d, const char* path);

    DriveSpace insert() override;
    const char* path() const override { return path_; }
    bool shown_name(const char* name, char* out, std::size_t out_size) const override
    {
        const int length = std::snprintf(out, out_size, "%s::%s", path_, name);
        return length >= 0 && static_cast<std::size_t>(length) < out_size;
    }
    DriveSpace check_setting() override;
    VolumeName volume() const override { return volume_; }
    Failure begin_call(CallListener& listener) override;
    bool is_backing_file(const os::FileId& file) const override { return file == image_file_id(); }
    StoredName name_for(const char* name) override;
    void settle_name(const char* name) override;
    NameAt look_up(const char* name) override;
    CopyFile open_copy(const char* name, unsigned source_permissions) override;
    Failure put(int member, CopyFile& file, const char* name, std::int64_t mtime_ns) override;
    void drop(CopyFile& file) override;
    bool end_call(CallEnd& end) override;
    void release() override { lock_.release(); }

    bool is_reserved(const char* dos_name) const;

private:
    StoredName dos_name_for(const char* name);
    int hold_stage();
    int hold_directory();
    void stage_copy(int member, const char* name, std::uint64_t bytes);
    void settle();
    void write_label();
    bool give_up(CallEnd& end, const Failure& why, const char* where);
    void tell_settled(const BatchCopy& copy);
    void let_stage_go();
    void discard(const char* temp_name);
    void tell_left_temp();
    void remove_if_unkept();

    int drive_ = 0;
    const DriveSetting* setting_ = nullptr;
    char path_[os::kPathBytes] = "";
    // The label the diskette is to have, "" for none.
    char label_[kLabelBytes] = "";
    VolumeName volume_{};
    // Held from the drive's choice to the diskette's accept, so that another
    // run cannot write the image beside this one; each commit passes it on.
    os::FileLock lock_;
    // A numbered image not there yet: made when a call begins in it, and
    // taken away again when the call keeps no copy.
    bool is_unmade_ = false;
    bool is_made_in_call_ = false;
    int kept_in_call_ = 0;

    // The call: its listener, the private folder its host files are staged
    // in under their names in the image, the copies staged there and not yet
    // put in, the DOS names it gave, the image's directory, and the image's
    // row in the table.
    CallListener* listener_ = nullptr;
    os::StagingFolder stage_;
    BatchCopy pending_[kMaxRootBatch];
    int pending_count_ = 0;
    char reserved_[kMaxRootBatch][kDosNameBytes];
    int reserved_count_ = 0;
    bool is_labelled_ = false; // in this call's copy of the image
    char label_failure_[sizeof(Failure{}.text)] = ""; // why the label could not be written, "" when it was
    os::UniqueFd dir_fd_;
    char dir_path_[os::kPathBytes] = "";
    int image_ = -1;
};

bool ImageNames::is_taken(const char* dos_name) const
{
    RootEntry there{};
    return medium_.is_reserved(dos_name) ||
           (image_find_entry(dos_name, &there).kind == ImageStatus::ok && there.is_there);
}

ImageMedium images[kDrives];

void ImageMedium::bind(int drive, int diskette, const DriveSetting& d, const char* path)
{
    drive_ = drive;
    setting_ = &d;
    std::snprintf(path_, sizeof path_, "%s", path);
    char problem[sizeof(DriveSpace{}.message)];
    if (!diskette_label(drive, drive_number(d, diskette), label_, problem, sizeof problem))
        label_[0] = '\0';
}

// The stale temporary copies beside the image go first, as in a directory.
DriveSpace ImageMedium::insert()
{
    lock_.release();
    char dir[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(path_, dir, name);
    const os::StaleTemps stale = os::remove_stale_temps(dir[0] == '\0' ? "." : dir);
    ImageChoice choice{drive_, setting_, path_, label_, os::FileLock(), VolumeName{}, false};
    DriveSpace space = choose_image(choice);
    if (space.status == DriveSpace::ok)
        lock_ = std::move(choice.lock);
    volume_ = choice.volume;
    is_unmade_ = choice.is_unmade;
    space.stale = stale;
    return space;
}

DriveSpace ImageMedium::check_setting()
{
    ImageChoice choice{drive_, setting_, path_, label_, os::FileLock(), VolumeName{}, false};
    return check_image_setting(choice);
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
    let_stage_go();
    dir_fd_.reset();
    dir_path_[0] = '\0';
    pending_count_ = 0;
    reserved_count_ = 0;
    is_made_in_call_ = false;
    kept_in_call_ = 0;
    if (is_unmade_) {
        char why[256];
        const ImageChoice choice{drive_, setting_, path_, label_, os::FileLock(), VolumeName{}, true};
        if (!make_chosen_image(choice, why, sizeof why, &volume_))
            return failure_saying(why);
        is_unmade_ = false;
        is_made_in_call_ = true;
    }
    is_labelled_ = label_[0] == '\0' || (volume_.has_label && std::strcmp(volume_.label, label_) == 0);
    label_failure_[0] = '\0';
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

bool ImageMedium::is_reserved(const char* dos_name) const
{
    for (int k = 0; k < reserved_count_; ++k) {
        if (fat_names_equal(reserved_[k], dos_name))
            return true;
    }
    return false;
}

StoredName ImageMedium::dos_name_for(const char* name)
{
    StoredName stored{StoredName::Kind::shown, "", no_failure()};
    char dos[kDosNameBytes];
    if (reserved_count_ == kMaxRootBatch || !dos_name(name, ImageNames(*this), dos)) {
        stored.kind = StoredName::Kind::refused;
        stored.why = failure_saying("no DOS name of it is free on the diskette");
        return stored;
    }
    std::memcpy(reserved_[reserved_count_++], dos, sizeof dos);
    std::snprintf(stored.name, sizeof stored.name, "%s", dos);
    if (std::strcmp(dos, name) == 0)
        stored.kind = StoredName::Kind::as_named;
    return stored;
}

// Names FAT cannot hold are refused before any program runs, which also
// keeps mtools' wildcards out; a name mtools stores otherwise than given is
// stored under that name from the start, so that it reads back as it is.
StoredName ImageMedium::name_for(const char* name)
{
    StoredName stored{StoredName::Kind::as_named, "", no_failure()};
    const FatNameFault fault = check_fat_name(name);
    if (fault != FatNameFault::none && name_setting(drive_).names == NamesMode::long_names) {
        stored.kind = StoredName::Kind::refused;
        stored.why = failure_saying(fat_name_fault_text(fault));
        return stored;
    }
    if (name_setting(drive_).names == NamesMode::dos)
        return dos_name_for(name);
    const FatNaming naming = fat_naming(name);
    std::snprintf(stored.name, sizeof stored.name, "%s", naming.is_known && !naming.is_exact ? naming.listed : name);
    if (!naming.is_known)
        stored.kind = StoredName::Kind::unforeseen;
    else if (!naming.is_exact)
        stored.kind = StoredName::Kind::told;
    return stored;
}

// A copy staged for a name that FAT takes for `name` goes in first, so that
// the look-up finds it in the image.
void ImageMedium::settle_name(const char* name)
{
    const std::uint32_t hash = fat_name_hash(name);
    for (int k = 0; k < pending_count_; ++k) {
        if (pending_[k].name_hash == hash && fat_names_equal(pending_[k].name, name)) {
            settle();
            return;
        }
    }
}

NameAt ImageMedium::look_up(const char* name)
{
    NameAt at{NameAt::Kind::free, CopyId{CopyId::Kind::none, {}, 0, 0}, no_failure()};
    const FatNameFault fault = check_fat_name(name);
    RootEntry there{};
    const ImageStatus found = fault == FatNameFault::none
                                  ? image_find_entry(name, &there)
                                  : image_status(ImageStatus::bad_name, 0, fat_name_fault_text(fault));
    if (found.kind != ImageStatus::ok || there.is_alias || there.is_directory) {
        at.kind = NameAt::Kind::refused;
        at.why = found.kind != ImageStatus::ok ? failure_of_status(found)
                 : there.is_alias              ? failure_of_status(image_status(ImageStatus::name_taken))
                                               : failure_of(EISDIR);
        return at;
    }
    if (there.is_there) {
        // Another file of the name is replaced, unless this run wrote it.
        at.kind = NameAt::Kind::file;
        entry_id(image_, there.stored, false, &at.id);
    }
    return at;
}

// The call's private folder, made at its first copy. 0, or the errno.
int ImageMedium::hold_stage() { return stage_.is_made() ? 0 : stage_.make(); }

// The image's directory, held for the call so that it is synced before the
// commit. 0, or the errno of its open.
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

// The host file is made in the call's private folder under the name it
// takes in the image, which mcopy gives the copy.
CopyFile ImageMedium::open_copy(const char* name, unsigned source_permissions)
{
    CopyFile file{0, os::UniqueFd(), ""};
    file.error = hold_stage();
    if (file.error != 0)
        return file;
    os::StagingFolder::NewFile made = stage_.create_file(name, source_permissions);
    file.error = made.error;
    if (file.error == 0) {
        file.fd = std::move(made.fd);
        std::snprintf(file.temp_name, sizeof file.temp_name, "%s", name);
    }
    return file;
}

void ImageMedium::discard(const char* staged_name)
{
    const int error = stage_.remove_file(staged_name);
    if (error != 0 && error != ENOENT)
        listener_->temp_left(stage_.path(), staged_name, error);
}

void ImageMedium::drop(CopyFile& file)
{
    if (file.temp_name[0] == '\0')
        return;
    file.fd.reset(); // the copy has failed already; only the removal matters
    discard(file.temp_name);
    file.temp_name[0] = '\0';
}

// The host file, its time set as FAT can keep it, closed and staged under
// `name`; it goes into the image when the call settles its copies.
Failure ImageMedium::put(int member, CopyFile& file, const char* name, std::int64_t mtime_ns)
{
    if (pending_count_ == kMaxRootBatch)
        settle();
    const os::PathInfo info = os::stat_file(file.fd.get());
    int error = info.error;
    if (error == 0)
        error = os::set_modification_time(file.fd.get(), fat_time_ns(mtime_ns));
    if (error == 0)
        error = file.fd.close();
    if (error == 0 && std::strcmp(file.temp_name, name) != 0)
        error = EINVAL; // staged under another name than it is put under
    if (error != 0) {
        drop(file);
        return failure_of(error);
    }
    file.temp_name[0] = '\0';
    stage_copy(member, name, info.stamp.size);
    return no_failure();
}

void ImageMedium::stage_copy(int member, const char* name, std::uint64_t bytes)
{
    BatchCopy& copy = pending_[pending_count_++];
    const bool is_dos = name_setting(drive_).names == NamesMode::dos;
    const FatNaming naming = fat_naming(name);
    copy.member = member;
    std::snprintf(copy.name, sizeof copy.name, "%s", name);
    copy.name_hash = fat_name_hash(name);
    copy.is_foreseen = is_dos || (naming.is_known && naming.is_exact);
    copy.bytes = bytes;
    copy.entries = is_dos ? 1 : naming.entries;
}

// The image's label written into its copy before the files, so that it
// has its entry even when they fill the root. A label that cannot be
// written fails the call: the diskette is not to be taken for labelled.
void ImageMedium::write_label()
{
    if (is_labelled_)
        return;
    is_labelled_ = true;
    const ImageStatus labelled = label_root(image_copy_path(), label_);
    image_copy_changed();
    if (labelled.kind != ImageStatus::ok) {
        std::snprintf(label_failure_, sizeof label_failure_, "its label %s cannot be written: %.120s", label_,
                      image_status_text(labelled));
        return;
    }
    volume_.has_label = true;
    std::memcpy(volume_.label, label_, sizeof volume_.label);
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

// The call given up before its commit: the image stays as it was.
bool ImageMedium::give_up(CallEnd& end, const Failure& why, const char* where)
{
    image_abandon();
    tell_left_temp();
    remove_if_unkept();
    end.why = why;
    std::snprintf(end.where, sizeof end.where, "%s", where);
    return false;
}

void ImageMedium::tell_settled(const BatchCopy& copy)
{
    if (copy.status.kind != ImageStatus::ok) {
        listener_->lost(copy.member, failure_of_status(copy.status));
        return;
    }
    CopyId id{};
    if (!entry_id(image_, copy.stored, true, &id)) {
        listener_->lost(copy.member, failure_saying("too many copies in one run"));
        return;
    }
    if (std::strcmp(copy.stored, copy.name) != 0)
        listener_->named(copy.member, copy.stored);
    ++kept_in_call_;
    listener_->kept(copy.member, id);
}

// The staged copies put into the image together; each one's staged file
// goes, whatever became of it.
void ImageMedium::settle()
{
    if (pending_count_ == 0)
        return;
    write_label();
    image_put_all(stage_, pending_, pending_count_);
    for (int k = 0; k < pending_count_; ++k) {
        const int error = stage_.remove_file(pending_[k].name);
        if (error != 0 && error != ENOENT)
            listener_->temp_left(stage_.path(), pending_[k].name, error);
        tell_settled(pending_[k]);
    }
    pending_count_ = 0;
}

void ImageMedium::let_stage_go()
{
    char left[os::kPathBytes];
    const int error = stage_.remove(left);
    if (error != 0 && listener_ != nullptr) {
        char dir[os::kPathBytes];
        char name[os::kNameBytes];
        os::split_path(left, dir, name);
        listener_->temp_left(dir, name, error);
    }
}

// The staged copies put in, the label written, the image's directory
// synced (a failure is found while the image is still as it was, so the
// sync after the commit only fails where this one did not), then the
// image's temporary copy renamed over it; any failure leaves the image as
// it was.
bool ImageMedium::end_call(CallEnd& end)
{
    settle();
    if (is_made_in_call_ && kept_in_call_ == 0) {
        let_stage_go();
        image_abandon();
        tell_left_temp();
        remove_if_unkept();
        return true;
    }
    write_label();
    let_stage_go();
    if (label_failure_[0] != '\0')
        return give_up(end, failure_saying(label_failure_), path_);
    int error = hold_directory();
    if (error == 0)
        error = os::sync_directory(dir_fd_.get());
    dir_fd_.reset();
    if (error != 0)
        return give_up(end, failure_of(error), dir_path_[0] != '\0' ? dir_path_ : path_);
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

Medium& image_medium(int drive, int diskette, const DriveSetting& d, const char* path)
{
    ImageMedium& medium = images[drive - 1];
    medium.bind(drive, diskette, d, path);
    return medium;
}

} // namespace media
