#include "media/image_medium.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/fat_medium.h"
#include "media/image_choice.h"
#include "media/image_copies.h"
#include "media/image_file.h"
#include "media/image_session.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/file_lock.h"
#include "os/paths.h"

namespace media {

namespace {

class ImageMedium final : public FatMedium {
public:
    void bind(int drive, int diskette, const DriveSetting& d, const char* path) { bind_fat(drive, diskette, d, path); }

    DriveSpace insert() override;
    DriveSpace check_setting() override;
    Failure begin_call(CallListener& listener) override;
    bool is_backing_file(const os::FileId& file) const override { return file == image_file_id(); }
    bool end_call(CallEnd& end) override;
    void release() override { lock_.release(); }

private:
    int hold_directory();
    bool give_up(CallEnd& end, const Failure& why, const char* where);
    void tell_left_temp();
    void remove_if_unkept();

    // Held from the drive's choice to the diskette's accept, so that another
    // run cannot write the image beside this one; each commit passes it on.
    os::FileLock lock_;
    // A numbered image not there yet: made when a call begins in it, and
    // taken away again when the call keeps no copy.
    bool is_unmade_ = false;
    bool is_made_in_call_ = false;
    // The image's directory, held for the call so that it is synced before
    // the commit.
    os::UniqueFd dir_fd_;
    char dir_path_[os::kPathBytes] = "";
};

ImageMedium images[kDrives];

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
    start_call(listener);
    dir_fd_.reset();
    dir_path_[0] = '\0';
    is_made_in_call_ = false;
    if (is_unmade_) {
        char why[256];
        const ImageChoice choice{drive_, setting_, path_, label_, os::FileLock(), VolumeName{}, true};
        if (!make_chosen_image(choice, why, sizeof why, &volume_))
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

// The staged copies put in, the label written, the image's directory
// synced (a failure is found while the image is still as it was, so the
// sync after the commit only fails where this one did not), then the
// image's temporary copy renamed over it; any failure leaves the image as
// it was.
bool ImageMedium::end_call(CallEnd& end)
{
    settle_staged();
    if (is_made_in_call_ && kept_in_call_ == 0) {
        let_stage_go();
        image_abandon();
        tell_left_temp();
        remove_if_unkept();
        return true;
    }
    Failure label_failed = no_failure();
    if (!finish_call(&label_failed))
        return give_up(end, label_failed, path_);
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
