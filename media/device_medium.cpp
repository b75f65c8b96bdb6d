#include "media/device_medium.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/device_drive.h"
#include "media/fat_medium.h"
#include "media/fat_volume.h"
#include "media/image_copies.h"
#include "media/image_session.h"
#include "media/mtools.h"
#include "os/block_device.h"
#include "os/clock.h"
#include "os/file_io.h"

namespace media {

namespace {

// A slow settlement shows how it goes from this far into it.
constexpr std::int64_t kProgressAfterMs = 500;
// The medium is synced in steps of this many bytes, its progress told
// between them: the kernel takes a real drive's writes at once and puts
// them on the diskette at some tens of kilobytes a second.
constexpr std::uint64_t kSyncStepBytes = 64 * 1024;

// The diskettes this run has written copies onto, by their serial, and the
// number each was written as: the same diskette put in for another number
// is told.
constexpr int kMaxWritten = 1000;
struct Written {
    std::uint32_t serial;
    int diskette;
};
Written written[kMaxWritten];
int written_count = 0;

int written_as(std::uint32_t serial)
{
    for (int k = 0; k < written_count; ++k) {
        if (written[k].serial == serial)
            return written[k].diskette;
    }
    return 0;
}

void note_written(std::uint32_t serial, int diskette)
{
    if (written_as(serial) == 0 && written_count < kMaxWritten)
        written[written_count++] = Written{serial, diskette};
}

class DeviceMedium final : public FatMedium {
public:
    void bind(int drive, int diskette, const DriveSetting& d, const char* path)
    {
        if (std::strcmp(path, path_) != 0)
            release(); // another device from now on
        bind_fat(drive, diskette, d, path);
        diskette_ = diskette;
    }

    DriveSpace insert() override;
    DriveSpace check_setting() override;
    Failure begin_call(CallListener& listener) override;
    bool is_backing_file(const os::FileId&) const override { return false; }
    bool end_call(CallEnd& end) override;
    void release() override
    {
        set_in_place_write(nullptr);
        device_.reset();
    }

protected:
    Failure failure_of_status(const ImageStatus& status) const override;
    void settle_starts(const BatchCopy* copies, int count) override;
    void settle_ends() override { settling_ = nullptr; }

private:
    DeviceChoice choice() { return DeviceChoice{drive_, setting_, path_, label_, os::UniqueFd(), 0, {}, {}}; }
    void tell_written_before(DriveSpace& space) const;
    void tell_left_aside();
    int settle_writes();
    void watch();
    static int settle_writes_of(void* medium) { return static_cast<DeviceMedium*>(medium)->settle_writes(); }
    static void watch_of(void* medium) { static_cast<DeviceMedium*>(medium)->watch(); }

    int diskette_ = 0;
    // Held exclusively from the drive's choice to the diskette's accept.
    os::UniqueFd device_;
    std::uint64_t bytes_ = 0;
    // The diskette as chosen, or as the last call left it: a call finds the
    // same one there, or none of its copies is made.
    ImageSpace chosen_{};
    InPlaceWrite in_place_{0, nullptr, nullptr};
    // The copies a settlement puts onto the medium, the device's bytes
    // written when it began, and when.
    const BatchCopy* settling_ = nullptr;
    int settling_count_ = 0;
    std::uint64_t written_before_ = 0;
    std::int64_t settle_start_ms_ = 0;
};

DeviceMedium devices[kDrives];

DriveSpace DeviceMedium::insert()
{
    release();
    DeviceChoice c = choice();
    DriveSpace space = choose_device(c);
    if (space.status != DriveSpace::ok)
        return space;
    device_ = std::move(c.device);
    bytes_ = c.bytes;
    chosen_ = c.space;
    volume_ = c.volume;
    tell_written_before(space);
    return space;
}

DriveSpace DeviceMedium::check_setting()
{
    const DeviceChoice c = choice();
    return check_device_setting(c);
}

void DeviceMedium::tell_written_before(DriveSpace& space) const
{
    const int before = volume_.has_serial ? written_as(volume_.serial) : 0;
    if (before == 0 || before == diskette_)
        return;
    char serial[kSerialTextBytes];
    serial_text(volume_.serial, serial);
    std::snprintf(space.notice, sizeof space.notice, "The diskette in %c: was written as #%d in this run (serial %s).",
                  setting_->letter, before, serial);
}

// The diskette read again: the one chosen, or the call takes place on none.
Failure DeviceMedium::begin_call(CallListener& listener)
{
    start_call(listener);
    if (!device_.is_open())
        return failure_saying("the drive has not been chosen for this diskette");
    ImageSpace now{};
    const int error = reread_device(device_.get(), bytes_, &now);
    if (error != 0 && error != EINVAL)
        return failure_of(error);
    if (!is_same_diskette(chosen_, now))
        return failure_saying("holds another diskette than when the drive was chosen: put that one back");
    image_ = identify_image(path_, now.serial);
    in_place_ = InPlaceWrite{bytes_, watch_of, this};
    set_in_place_write(&in_place_);
    const ImageStatus begun = device_begin(path_, DeviceWrites{settle_writes_of, this});
    if (begun.kind == ImageStatus::ok)
        return no_failure();
    set_in_place_write(nullptr);
    return failure_of_status(begun);
}

// Every copy has read back or is taken out again by now; what the call
// wrote is synced once more, and the diskette as it is now is what the
// next call must find.
bool DeviceMedium::end_call(CallEnd& end)
{
    settle_staged();
    tell_left_aside();
    Failure label_failed = no_failure();
    const bool is_labelled = finish_call(&label_failed);
    const ImageStatus committed = device_commit();
    set_in_place_write(nullptr);
    if (reread_device(device_.get(), bytes_, &chosen_) != 0)
        chosen_ = ImageSpace{};
    if (kept_in_call_ > 0 && volume_.has_serial)
        note_written(volume_.serial, diskette_);
    if (is_labelled && committed.kind == ImageStatus::ok)
        return true;
    end.why = !is_labelled ? label_failed : failure_of_status(committed);
    std::snprintf(end.where, sizeof end.where, "%s", path_);
    return false;
}

// The file a replaced copy was set aside under, which mdel could not take
// off the diskette again: mtools gives no errno, and a drive that fails a
// delete fails it as an I/O fault.
void DeviceMedium::tell_left_aside()
{
    char aside[os::kNameBytes];
    char shown[os::kPathBytes + os::kNameBytes];
    if (image_left_aside(aside) && shown_name(aside, shown, sizeof shown))
        listener_->temp_left("", shown, EIO);
}

Failure DeviceMedium::failure_of_status(const ImageStatus& status) const
{
    const char* words = nullptr;
    switch (status.kind) {
    case ImageStatus::image_full: words = "no space left on the diskette"; break;
    case ImageStatus::root_full: words = "the diskette's root directory is full"; break;
    case ImageStatus::name_taken: words = "another file on the diskette holds this name"; break;
    case ImageStatus::differs: words = "the copy read back from the diskette differs"; break;
    case ImageStatus::system: words = std::strerror(status.error); break;
    default: return FatMedium::failure_of_status(status);
    }
    if (status.text[0] == '\0')
        return status.kind == ImageStatus::system ? failure_of(status.error) : failure_saying(words);
    char text[sizeof(Failure{}.text)];
    std::snprintf(text, sizeof text, "%s; %.150s", words, status.text);
    return failure_saying(text);
}

void DeviceMedium::settle_starts(const BatchCopy* copies, int count)
{
    settling_ = copies;
    settling_count_ = count;
    settle_start_ms_ = os::monotonic_ms();
    if (os::bytes_written_to(device_.get(), &written_before_) != 0)
        written_before_ = 0;
}

// What the kernel has put on the diskette since the settlement began, told
// as the share of the copy it has come to (mtools writes the copies in
// their order, each one's clusters after the last one's).
void DeviceMedium::watch()
{
    if (settling_ == nullptr || settling_count_ == 0 || !listener_->is_watched() ||
        os::monotonic_ms() - settle_start_ms_ < kProgressAfterMs)
        return;
    std::uint64_t now = 0;
    if (os::bytes_written_to(device_.get(), &now) != 0 || now < written_before_)
        return;
    std::uint64_t done = now - written_before_;
    for (int k = 0; k < settling_count_; ++k) {
        const BatchCopy& copy = settling_[k];
        if (done < copy.bytes || k == settling_count_ - 1) {
            listener_->progress(copy.member, done < copy.bytes ? done : copy.bytes, copy.bytes);
            return;
        }
        done -= copy.bytes;
    }
}

// What mtools wrote put on the medium step by step, then synced (the
// drive's own cache too) and the buffers dropped, so that what is read
// next comes from the diskette.
int DeviceMedium::settle_writes()
{
    for (std::uint64_t at = 0; at < bytes_; at += kSyncStepBytes) {
        const std::uint64_t step = bytes_ - at < kSyncStepBytes ? bytes_ - at : kSyncStepBytes;
        if (const int error = os::flush_range(device_.get(), at, step); error != 0)
            return error;
        watch();
    }
    if (const int error = os::sync_file(device_.get()); error != 0)
        return error;
    return os::drop_device_buffers(device_.get());
}

} // namespace

bool is_device_medium(const DriveSetting& d, const char* path) { return !d.is_default && os::is_block_device(path); }

Medium& device_medium(int drive, int diskette, const DriveSetting& d, const char* path)
{
    DeviceMedium& medium = devices[drive - 1];
    medium.bind(drive, diskette, d, path);
    return medium;
}

void forget_written_diskettes() { written_count = 0; }

} // namespace media
