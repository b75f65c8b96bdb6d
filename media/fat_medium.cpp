#include "media/fat_medium.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/fat_directory.h"
#include "media/fat_name.h"
#include "media/image_copies.h"
#include "media/image_session.h"
#include "media/name_settings.h"
#include "os/file_io.h"
#include "os/file_times.h"
#include "os/paths.h"

namespace media {

namespace {

// FAT's dates run from 1980 to 2107 in local time; mtools takes a host
// file's time as it is and wraps one outside them, so it is brought within.
std::int64_t fat_time_ns(std::int64_t mtime_ns)
{
    const std::int64_t first = os::local_time_ns(1980, 1, 1, 0, 0, 0);
    const std::int64_t last = os::local_time_ns(2107, 12, 31, 23, 59, 58);
    return mtime_ns < first ? first : mtime_ns > last ? last : mtime_ns;
}

// The DOS names that the medium's root holds already.
class RootNames final : public NameTaken {
public:
    bool is_taken(const char* dos_name) const override
    {
        RootEntry there{};
        return image_find_entry(dos_name, &there).kind == ImageStatus::ok && there.is_there;
    }
};

} // namespace

bool FatMedium::shown_name(const char* name, char* out, std::size_t out_size) const
{
    const int length = std::snprintf(out, out_size, "%s::%s", path_, name);
    return length >= 0 && static_cast<std::size_t>(length) < out_size;
}

Failure FatMedium::failure_of_status(const ImageStatus& status) const
{
    return status.kind == ImageStatus::system ? failure_of(status.error) : failure_saying(image_status_text(status));
}

void FatMedium::bind_fat(int drive, int diskette, const DriveSetting& d, const char* path)
{
    drive_ = drive;
    setting_ = &d;
    std::snprintf(path_, sizeof path_, "%s", path);
    char problem[sizeof(DriveSpace{}.message)];
    if (!diskette_label(drive, drive_number(d, diskette), label_, problem, sizeof problem))
        label_[0] = '\0';
}

void FatMedium::start_call(CallListener& listener)
{
    listener_ = &listener;
    let_stage_go();
    pending_count_ = 0;
    dos_names_.clear();
    kept_in_call_ = 0;
    is_label_settled_ = false;
    label_failure_[0] = '\0';
}

StoredName FatMedium::dos_name_for(const char* name)
{
    StoredName stored{StoredName::Kind::shown, "", no_failure()};
    char dos[kDosNameBytes];
    if (!dos_names_.give(name, RootNames(), dos)) {
        stored.kind = StoredName::Kind::refused;
        stored.why = failure_saying("no DOS name of it is free on the diskette");
        return stored;
    }
    std::snprintf(stored.name, sizeof stored.name, "%s", dos);
    if (std::strcmp(dos, name) == 0)
        stored.kind = StoredName::Kind::as_named;
    return stored;
}

// Names FAT cannot hold are refused before any program runs, which also
// keeps mtools' wildcards out; a name mtools stores otherwise than given is
// stored under that name from the start, so that it reads back as it is.
StoredName FatMedium::name_for(const char* name)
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
// the look-up finds it on the medium.
void FatMedium::settle_name(const char* name)
{
    const std::uint32_t hash = fat_name_hash(name);
    for (int k = 0; k < pending_count_; ++k) {
        if (pending_[k].name_hash == hash && fat_names_equal(pending_[k].name, name)) {
            settle();
            return;
        }
    }
}

NameAt FatMedium::look_up(const char* name)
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
int FatMedium::hold_stage() { return stage_.is_made() ? 0 : stage_.make(); }

// The host file is made in the call's private folder under the name it
// takes on the medium, which mcopy gives the copy.
CopyFile FatMedium::open_copy(const char* name, unsigned source_permissions)
{
    CopyFile file{0, os::UniqueFd(), ""};
    file.error = hold_stage();
    if (file.error != 0)
        return file;
    os::StagingFolder::NewFile made = stage_.create_file(name, source_permissions);
    file.error = made.error;
    if (file.error == 0) {
        file.fd = std::move(made.fd);
        file.is_scratch = true;
        std::snprintf(file.temp_name, sizeof file.temp_name, "%s", name);
    }
    return file;
}

void FatMedium::discard(const char* staged_name)
{
    const int error = stage_.remove_file(staged_name);
    if (error != 0 && error != ENOENT)
        listener_->temp_left(stage_.path(), staged_name, error);
}

void FatMedium::drop(CopyFile& file)
{
    if (file.temp_name[0] == '\0')
        return;
    file.fd.reset(); // the copy has failed already; only the removal matters
    discard(file.temp_name);
    file.temp_name[0] = '\0';
}

// The host file, its time set as FAT can keep it, closed and staged under
// `name`; it goes onto the medium when the call settles its copies.
Failure FatMedium::put(int member, CopyFile& file, const char* name, std::int64_t mtime_ns)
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

void FatMedium::stage_copy(int member, const char* name, std::uint64_t bytes)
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
    std::snprintf(copy.sha256, sizeof copy.sha256, "%s", listener_->digest(member));
}

// The label written before the files, so that it has its entry even when
// they fill the root; once in a call, and not where the diskette has it. A
// label that cannot be written fails the call: the diskette is not to be
// taken for labelled.
void FatMedium::write_label()
{
    if (is_label_settled_)
        return;
    is_label_settled_ = true;
    if (label_[0] == '\0' || (volume_.has_label && std::strcmp(volume_.label, label_) == 0))
        return;
    const ImageStatus labelled = label_root(image_copy_path(), label_);
    image_copy_changed();
    if (labelled.kind != ImageStatus::ok) {
        std::snprintf(label_failure_, sizeof label_failure_, "its label %s cannot be written: %.120s", label_,
                      failure_text(failure_of_status(labelled)));
        return;
    }
    volume_.has_label = true;
    std::memcpy(volume_.label, label_, sizeof volume_.label);
}

void FatMedium::tell_settled(const BatchCopy& copy)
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

// The staged copies put in together; each one's staged file goes, whatever
// became of it.
void FatMedium::settle()
{
    if (pending_count_ == 0)
        return;
    write_label();
    settle_starts(pending_, pending_count_);
    image_put_all(stage_, pending_, pending_count_);
    settle_ends();
    for (int k = 0; k < pending_count_; ++k) {
        discard(pending_[k].name);
        tell_settled(pending_[k]);
    }
    pending_count_ = 0;
}

void FatMedium::settle_staged() { settle(); }

bool FatMedium::finish_call(Failure* why)
{
    write_label();
    let_stage_go();
    if (label_failure_[0] == '\0')
        return true;
    *why = failure_saying(label_failure_);
    return false;
}

void FatMedium::let_stage_go()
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

} // namespace media
