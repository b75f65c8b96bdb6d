#include "media/directory_medium.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/dos_name.h"
#include "media/fat_name.h"
#include "media/name_settings.h"
#include "os/clock.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/file_times.h"
#include "os/paths.h"
#include "os/temp_files.h"

namespace media {

namespace {

// A wait this long for a settle wants the copies settled one by one, each
// right after its line and its progress.
constexpr std::int64_t kSlowSettleMs = 500;

// A copy complete in its temporary file, open, waiting for its sync and name.
struct PendingCopy {
    int member;
    os::UniqueFd fd;
    char temp_name[os::kTempNameBytes];
    char dest_name[os::kNameBytes];
};

class DirectoryMedium;

// The DOS names that the directory holds already, as FAT compares names:
// a folder later copied onto a DOS diskette keeps them apart.
class DirectoryNames final : public NameTaken {
public:
    explicit DirectoryNames(const DirectoryMedium& medium) : medium_(medium) {}
    bool is_taken(const char* dos_name) const override;

private:
    const DirectoryMedium& medium_;
};

class DirectoryMedium final : public Medium {
public:
    void bind(int drive, const DriveSetting& d, const char* path);

    DriveSpace insert() override;
    DriveSpace check_setting() override;
    const char* path() const override { return path_; }
    bool shown_name(const char* name, char* out, std::size_t out_size) const override
    {
        return os::merge_path(out, out_size, path_, name);
    }
    VolumeName volume() const override { return VolumeName{}; }
    Failure begin_call(CallListener& listener) override;
    bool is_backing_file(const os::FileId&) const override { return false; }
    StoredName name_for(const char* name) override;
    void settle_name(const char* name) override;
    NameAt look_up(const char* name) override;
    CopyFile open_copy(const char* name, unsigned source_permissions) override;
    Failure put(int member, CopyFile& file, const char* name, std::int64_t mtime_ns) override;
    void drop(CopyFile& file) override;
    bool end_call(CallEnd& end) override;
    void release() override {}

    bool is_taken(const char* dos_name) const;

private:
    bool holds_catalogue(bool is_virtual) const;
    DriveSpace virtual_space();
    DriveSpace file_system_space();
    int make_if_unmade();
    void remove_if_unkept();
    int take_directory();
    void sync_held_directory();
    void settle();
    void discard(const char* temp_name);
    bool is_pending(const char* name) const;

    int drive_ = 0;
    const DriveSetting* setting_ = nullptr;
    char path_[os::kPathBytes] = "";
    // A numbered directory not there yet: made by the call's first copy,
    // and taken away again when the call keeps none.
    bool is_unmade_ = false;
    bool is_made_in_call_ = false;
    int kept_in_call_ = 0;

    // The call: its listener, the directory its copies are made in (held
    // open until it is synced), and the copies waiting there.
    CallListener* listener_ = nullptr;
    os::UniqueFd dir_fd_;
    os::FileId dir_id_{};
    char dir_path_[os::kPathBytes] = ""; // of dir_fd_, for the reports
    PendingCopy pending_[kCallWindow];
    int pending_count_ = 0;
    int window_ = kCallWindow; // copies settled together: 1 once a settle was slow to watch
    int error_ = 0;                     // of the first directory sync that failed
    char failed_dir_[os::kPathBytes] = ""; // the directory whose sync failed
    CallDosNames dos_names_;
    // A listing of the directory that failed while names were weighed: every
    // name then counts as taken, so that none replaces a file unseen.
    mutable int listing_error_ = 0;
};

bool DirectoryNames::is_taken(const char* dos_name) const { return medium_.is_taken(dos_name); }

DirectoryMedium directories[kDrives];

char catalogue_path[os::kPathBytes] = ""; // the run's catalogue, "" for none

// Whether the directory `inner` is `outer` or lies below it (both real paths).
bool is_within(const char* inner, const char* outer)
{
    const std::size_t length = std::strlen(outer);
    if (std::strncmp(inner, outer, length) != 0)
        return false;
    return inner[length] == '\0' || inner[length] == '/' || (length > 0 && outer[length - 1] == '/');
}

// The real directory the catalogue's lines go to: of the file the name
// leads to, or, before there is one, of the directory named.
bool catalogue_directory(char* out)
{
    char real[os::kPathBytes];
    char name[os::kNameBytes];
    if (os::real_path(catalogue_path, real) == 0) {
        os::split_path(real, out, name);
        return true;
    }
    char dir[os::kPathBytes];
    os::split_path(catalogue_path, dir, name);
    return os::real_path(dir[0] == '\0' ? "/" : dir, out) == 0;
}

void DirectoryMedium::bind(int drive, const DriveSetting& d, const char* path)
{
    drive_ = drive;
    setting_ = &d;
    std::snprintf(path_, sizeof path_, "%s", path);
}

// A default drive's directory comes into being when the drive is chosen, a
// numbered one when the first copy goes in; only the last component is made.
DriveSpace DirectoryMedium::insert()
{
    const DriveSetting& d = *setting_;
    is_unmade_ = false;
    if (d.is_numbered && os::check_directory(path_) == ENOENT) {
        const DriveSpace checked = check_setting();
        if (checked.status != DriveSpace::ok)
            return checked;
        is_unmade_ = true;
        const DiskFormat format = virtual_format(d);
        return judge_space(drive_, format.units, format.unit_bytes, virtual_format_text(d), d.format_name);
    }
    if (d.is_default || d.is_numbered) {
        if (const int error = os::make_directory(path_); error != 0)
            return drive_failure(d, path_, "cannot be created: ", error);
    }
    if (const int error = os::check_directory(path_); error != 0)
        return drive_failure(d, path_, "", error);
    const os::StaleTemps stale = os::remove_stale_temps(path_);
    const bool is_virtual = is_virtual_directory(d);
    DriveSpace space = is_virtual ? virtual_space() : file_system_space();
    if (space.status == DriveSpace::ok && holds_catalogue(is_virtual)) {
        char message[sizeof(DriveSpace{}.message)];
        std::snprintf(message, sizeof message, "Drive %c: the catalogue %.300s is on this diskette", d.letter,
                      catalogue_path);
        space = unfit_space(message, "its lines would take units: set ZEB_CATALOG elsewhere to use it.");
    }
    space.stale = stale;
    return space;
}

bool DirectoryMedium::holds_catalogue(bool is_virtual) const
{
    char cat_dir[os::kPathBytes];
    if (catalogue_path[0] == '\0' || !catalogue_directory(cat_dir))
        return false;
    if (!is_virtual) {
        const os::VolumeInfo drive = os::volume_of(path_);
        const os::VolumeInfo catalogue = os::volume_of(cat_dir);
        return drive.error == 0 && catalogue.error == 0 && drive.id.dev == catalogue.id.dev;
    }
    char real[os::kPathBytes];
    return os::real_path(path_, real) == 0 && is_within(cat_dir, real);
}

// The folder a numbered directory is made in must be there; a default
// drive's is the current directory.
DriveSpace DirectoryMedium::check_setting()
{
    const DriveSetting& d = *setting_;
    if (d.is_default)
        return DriveSpace{};
    const int error = os::check_directory(path_);
    if (error == 0)
        return DriveSpace{};
    if (error != ENOENT || !d.is_numbered)
        return drive_failure(d, path_, "", error);
    char parent[os::kPathBytes];
    char name[os::kNameBytes];
    os::split_path(path_, parent, name);
    const int parent_error = os::check_directory(parent[0] == '\0' ? "." : parent);
    return parent_error == 0 ? DriveSpace{} : drive_failure(d, path_, "cannot be created: ", parent_error);
}

DriveSpace DirectoryMedium::virtual_space()
{
    const DriveSetting& d = *setting_;
    const DiskFormat format = virtual_format(d);
    const char* format_text = virtual_format_text(d);
    if (format.unit_bytes == 0 || format.unit_bytes > kMaxUnitBytes)
        return judge_space(drive_, format.units, format.unit_bytes, format_text, d.format_name);
    const os::TreeUnits used = os::tree_units(path_, format.unit_bytes);
    if (used.error != 0)
        return drive_failure(d, path_, "cannot read its contents: ", used.error);
    const std::uint64_t free_units = format.units > used.units ? format.units - used.units : 0;
    return judge_space(drive_, free_units, format.unit_bytes, format_text, d.format_name);
}

DriveSpace DirectoryMedium::file_system_space()
{
    const os::FileSystemSpace fs = os::file_system_space(path_);
    if (fs.error != 0)
        return drive_failure(*setting_, path_, "", fs.error);
    return judge_space(drive_, fs.free_units, fs.unit_bytes, nullptr, setting_->format_name);
}

Failure DirectoryMedium::begin_call(CallListener& listener)
{
    listener_ = &listener;
    dir_fd_.reset();
    dir_id_ = {};
    dir_path_[0] = '\0';
    pending_count_ = 0;
    window_ = kCallWindow;
    error_ = 0;
    failed_dir_[0] = '\0';
    is_made_in_call_ = false;
    kept_in_call_ = 0;
    dos_names_.clear();
    return no_failure();
}

// 0, or the errno of making the numbered directory the copy goes into.
int DirectoryMedium::make_if_unmade()
{
    if (!is_unmade_)
        return 0;
    if (const int error = os::make_directory(path_); error != 0)
        return error;
    is_unmade_ = false;
    is_made_in_call_ = true;
    return 0;
}

// A directory the call made and kept nothing in goes again, so that no
// diskette is made that receives nothing.
void DirectoryMedium::remove_if_unkept()
{
    if (!is_made_in_call_ || kept_in_call_ > 0)
        return;
    if (os::remove_empty_directory(path_) == 0)
        is_unmade_ = true;
    is_made_in_call_ = false;
}

bool DirectoryMedium::is_taken(const char* dos_name) const
{
    if (listing_error_ != 0)
        return true;
    os::DirectoryListing listing(path_);
    while (const char* name = listing.next()) {
        if (fat_names_equal(name, dos_name))
            return true;
    }
    listing_error_ = listing.error();
    return listing_error_ != 0;
}

// A directory keeps every name as it is; a DOS name is unique in it and in
// the call.
StoredName DirectoryMedium::name_for(const char* name)
{
    StoredName stored{StoredName::Kind::as_named, "", no_failure()};
    std::snprintf(stored.name, sizeof stored.name, "%s", name);
    if (name_setting(drive_).names != NamesMode::dos)
        return stored;
    char dos[kDosNameBytes];
    listing_error_ = 0;
    if (!dos_names_.give(name, DirectoryNames(*this), dos)) {
        stored.kind = StoredName::Kind::refused;
        stored.why = listing_error_ != 0 ? failure_of(listing_error_)
                                         : failure_saying("no DOS name of it is free on the diskette");
        return stored;
    }
    std::snprintf(stored.name, sizeof stored.name, "%s", dos);
    stored.kind = std::strcmp(dos, name) == 0 ? StoredName::Kind::as_named : StoredName::Kind::shown;
    return stored;
}

bool DirectoryMedium::is_pending(const char* name) const
{
    for (int n = 0; n < pending_count_; ++n) {
        if (std::strcmp(pending_[n].dest_name, name) == 0)
            return true;
    }
    return false;
}

void DirectoryMedium::settle_name(const char* name)
{
    if (is_pending(name))
        settle();
}

NameAt DirectoryMedium::look_up(const char* name)
{
    NameAt at{NameAt::Kind::free, CopyId{CopyId::Kind::none, {}, 0, 0}, no_failure()};
    char dest[os::kPathBytes];
    if (!os::merge_path(dest, sizeof dest, path_, name)) {
        at.kind = NameAt::Kind::refused;
        at.why = failure_of(ENAMETOOLONG);
        return at;
    }
    const os::PathInfo there = os::lstat_path(dest);
    if (there.error == ENOENT)
        return at;
    if (there.error != 0 || there.kind == os::FileKind::directory) {
        at.kind = NameAt::Kind::refused;
        at.why = failure_of(there.error != 0 ? there.error : EISDIR);
        return at;
    }
    if (there.kind == os::FileKind::symlink)
        return at; // the link itself is replaced, never written through
    at.kind = NameAt::Kind::file;
    at.id = CopyId{CopyId::Kind::file, there.stamp.id, 0, 0};
    return at;
}

// Syncs the directory held and lets it go; the first failure is kept for
// end_call.
void DirectoryMedium::sync_held_directory()
{
    if (!dir_fd_.is_open())
        return;
    const int error = os::sync_directory(dir_fd_.get());
    if (error != 0 && error_ == 0) {
        error_ = error;
        std::memcpy(failed_dir_, dir_path_, sizeof failed_dir_);
    }
    dir_fd_.reset(); // read only: nothing to lose
}

// The call holds the directory of its copies open: for their creation, their
// rename, and its one sync. A directory that is not the one held (removed
// and made again between two copies) has the copies in the held one settled
// and that one synced first. 0, or the errno of the directory's open.
int DirectoryMedium::take_directory()
{
    os::DirFile opened = os::open_directory(path_);
    if (opened.error != 0)
        return opened.error;
    const os::PathInfo info = os::stat_file(opened.fd.get());
    if (dir_fd_.is_open() && info.error == 0 && info.stamp.id == dir_id_)
        return 0;
    settle();
    sync_held_directory();
    dir_fd_ = std::move(opened.fd);
    dir_id_ = info.stamp.id;
    std::snprintf(dir_path_, sizeof dir_path_, "%s", path_);
    const std::size_t length = std::strlen(dir_path_);
    if (length > 1 && dir_path_[length - 1] == '/')
        dir_path_[length - 1] = '\0';
    return 0;
}

CopyFile DirectoryMedium::open_copy(const char*, unsigned source_permissions)
{
    CopyFile file{0, os::UniqueFd(), ""};
    file.error = make_if_unmade();
    if (file.error == 0)
        file.error = take_directory();
    if (file.error != 0)
        return file;
    os::TempFile temp = os::create_temp_file(dir_fd_.get(), source_permissions);
    file.error = temp.error;
    if (file.error == 0) {
        file.fd = std::move(temp.fd);
        std::memcpy(file.temp_name, temp.name, sizeof temp.name);
    }
    return file;
}

// The copy takes the source's modification time before its sync.
Failure DirectoryMedium::put(int member, CopyFile& file, const char* name, std::int64_t mtime_ns)
{
    if (const int error = os::set_modification_time(file.fd.get(), mtime_ns); error != 0) {
        drop(file);
        return failure_of(error);
    }
    PendingCopy& pending = pending_[pending_count_++];
    pending.member = member;
    pending.fd = std::move(file.fd);
    std::memcpy(pending.temp_name, file.temp_name, sizeof pending.temp_name);
    std::snprintf(pending.dest_name, sizeof pending.dest_name, "%s", name);
    file.temp_name[0] = '\0';
    if (pending_count_ >= window_)
        settle();
    return no_failure();
}

// The temporary file removed, or, when it cannot be, told to the listener.
void DirectoryMedium::discard(const char* temp_name)
{
    const int error = os::discard_temp_file(dir_fd_.get(), temp_name);
    if (error != 0 && error != ENOENT)
        listener_->temp_left(dir_path_, temp_name, error);
}

void DirectoryMedium::drop(CopyFile& file)
{
    if (file.temp_name[0] == '\0')
        return;
    file.fd.reset(); // the copy has failed already; only the removal matters
    discard(file.temp_name);
    file.temp_name[0] = '\0';
}

// A waiting copy's data on the disk, the file closed: 0 and the copy's
// identity, or the errno.
int sync_one(PendingCopy& p, os::FileId& copy_id)
{
    int error = os::sync_file(p.fd.get());
    if (error == 0) {
        const os::PathInfo made = os::stat_file(p.fd.get());
        error = made.error;
        copy_id = made.stamp.id;
    }
    const int close_error = p.fd.close();
    return error != 0 ? error : close_error;
}

// Every sync first, then every rename: a rename between two syncs would
// make each sync commit the directory's change too.
void DirectoryMedium::settle()
{
    const std::int64_t start_ms = os::monotonic_ms();
    os::FileId ids[kCallWindow];
    int errors[kCallWindow];
    for (int n = 0; n < pending_count_; ++n)
        errors[n] = sync_one(pending_[n], ids[n]);
    for (int n = 0; n < pending_count_; ++n) {
        PendingCopy& p = pending_[n];
        if (errors[n] == 0)
            errors[n] = os::commit_temp_file(dir_fd_.get(), p.temp_name, p.dest_name);
        if (errors[n] != 0) {
            discard(p.temp_name);
            listener_->lost(p.member, failure_of(errors[n]));
            continue;
        }
        ++kept_in_call_;
        listener_->kept(p.member, CopyId{CopyId::Kind::file, ids[n], 0, 0});
    }
    if (pending_count_ > 0 && listener_->is_watched() && os::monotonic_ms() - start_ms >= kSlowSettleMs)
        window_ = 1;
    pending_count_ = 0;
}

bool DirectoryMedium::end_call(CallEnd& end)
{
    settle();
    sync_held_directory();
    remove_if_unkept();
    if (error_ == 0)
        return true;
    end.why = failure_of(error_);
    std::memcpy(end.where, failed_dir_, sizeof end.where);
    return false;
}

} // namespace

bool is_directory_medium(const DriveSetting&, const char*) { return true; }

void set_directory_catalogue(const char* path)
{
    std::snprintf(catalogue_path, sizeof catalogue_path, "%s", path == nullptr ? "" : path);
}

Medium& directory_medium(int drive, const DriveSetting& d, const char* path)
{
    DirectoryMedium& medium = directories[drive - 1];
    medium.bind(drive, d, path);
    return medium;
}

} // namespace media
