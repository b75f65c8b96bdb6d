// What every FAT diskette does in a call, an image's or a drive's device:
// names as FAT takes them (plain DOS names where the drive is set so),
// host files staged in a private folder under the names they take and put
// into the session's root together, the label written before them, each
// copy told kept or lost. The kinds differ in how a call begins and ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/dos_name.h"
#include "media/drive_settings.h"
#include "media/fat_root.h"
#include "media/image_batch.h"
#include "media/image_root.h"
#include "media/medium.h"
#include "os/staging_folder.h"

namespace media {

class FatMedium : public Medium {
public:
    const char* path() const override { return path_; }
    bool shown_name(const char* name, char* out, std::size_t out_size) const override;
    VolumeName volume() const override { return volume_; }
    StoredName name_for(const char* name) override;
    void settle_name(const char* name) override;
    NameAt look_up(const char* name) override;
    CopyFile open_copy(const char* name, unsigned source_permissions) override;
    Failure put(int member, CopyFile& file, const char* name, std::int64_t mtime_ns) override;
    void drop(CopyFile& file) override;

protected:
    // The drive, its setting, the medium's path and the label its diskette
    // #`diskette` is to have.
    void bind_fat(int drive, int diskette, const DriveSetting& d, const char* path);
    // A call begins: its listener, nothing staged, no DOS name given, the
    // label still to be looked at (volume_ then tells whether it is there).
    void start_call(CallListener& listener);
    // The staged copies put in, each told kept or lost.
    void settle_staged();
    // The label written (if no copy has done so), the private folder let
    // go; false with why when the label could not be written (the diskette
    // is not to be taken for labelled).
    bool finish_call(Failure* why);
    void let_stage_go();
    // The medium's words for a status of its session.
    virtual Failure failure_of_status(const ImageStatus& status) const;
    // The `count` staged copies go onto the medium now, in this order (the
    // settlement's bytes can be followed), and have gone.
    virtual void settle_starts(const BatchCopy* /*copies*/, int /*count*/) {}
    virtual void settle_ends() {}

    int drive_ = 0;
    const DriveSetting* setting_ = nullptr;
    char path_[os::kPathBytes] = "";
    char label_[kLabelBytes] = ""; // the label the diskette is to have, "" for none
    VolumeName volume_{};
    int kept_in_call_ = 0;
    CallListener* listener_ = nullptr;
    int image_ = -1; // the medium's row in the run's table of images

private:
    void discard(const char* staged_name);
    StoredName dos_name_for(const char* name);
    int hold_stage();
    void stage_copy(int member, const char* name, std::uint64_t bytes);
    void settle();
    void write_label();
    void tell_settled(const BatchCopy& copy);

    os::StagingFolder stage_;
    BatchCopy pending_[kMaxRootBatch];
    int pending_count_ = 0;
    CallDosNames dos_names_;
    bool is_label_settled_ = false; // in this call: written, or found there
    char label_failure_[sizeof(Failure{}.text)] = ""; // why the label could not be written, "" when it was
};

} // namespace media
