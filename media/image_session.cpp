#include "media/image_session.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "media/fat_name.h"
#include "os/directories.h"
#include "os/file_io.h"
#include "os/temp_files.h"
#include "os/paths.h"
#include "media/mtools.h"

namespace media {

namespace {

struct Session {
    bool is_open;
    bool is_broken; // a failed step could not be undone: the copy is never committed
    os::UniqueFd dir_fd;
    os::UniqueFd temp_fd;
    char temp_name[os::kTempNameBytes];
    char temp_path[os::kPathBytes];
    char image_name[os::kNameBytes];
    os::FileId image_id;
};
Session session{false, false, os::UniqueFd(), os::UniqueFd(), "", "", "", {0, 0}};

// The root's names as mdir -b gives them, one a line ("::/NAME", a
// directory's with a '/' after it). A root of 512 entries of long names fits.
char listing[1 << 19];

int read_back_fault = 0; // the put whose read-back differs, counted down

unsigned char chunk_a[1 << 16];
unsigned char chunk_b[1 << 16];

ImageStatus status_of(ImageStatus::Kind kind, int error = 0, const char* text = "")
{
    ImageStatus s{};
    s.kind = kind;
    s.error = error;
    std::snprintf(s.text, sizeof s.text, "%s", text);
    return s;
}

ImageStatus ok() { return status_of(ImageStatus::ok); }

// mtools' line for a failed put, as the copy's own status; without one,
// -D s skipped a clash with another file's short name.
ImageStatus put_failure(const char* line, bool is_silent)
{
    if (is_silent)
        return status_of(ImageStatus::name_taken);
    if (std::strstr(line, "Disk full") != nullptr)
        return status_of(ImageStatus::image_full);
    if (std::strstr(line, "No directory slots") != nullptr)
        return status_of(ImageStatus::root_full);
    return status_of(ImageStatus::tool, 0, line);
}

// Room for "::/" and a name whose every byte is escaped.
constexpr std::size_t kArgBytes = 3 + 3 * os::kNameMax + 1;

// "::/" then the name, as a target of mcopy or mren takes it: literally.
void target_arg(char* out, const char* name)
{
    std::snprintf(out, kArgBytes, "::/%s", name);
}

// "::/" then the name as a pattern that only it matches, for the names
// mtools looks up: '*' and '?' FAT names never hold, '[' opens a class
// and goes as "[[]".
void source_arg(char* out, const char* name)
{
    std::size_t n = 0;
    std::memcpy(out, "::/", 3);
    n = 3;
    for (const char* p = name; *p != '\0' && n + 4 < kArgBytes; ++p) {
        if (*p == '[') {
            std::memcpy(out + n, "[[]", 3);
            n += 3;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = '\0';
}

ImageStatus run(const char* const argv[])
{
    char message[256];
    return media::run_mtool(argv, message, sizeof message) ? ok() : status_of(ImageStatus::tool, 0, message);
}

ImageStatus rename_in_image(const char* from, const char* to)
{
    char a[kArgBytes];
    char b[kArgBytes];
    source_arg(a, from);
    target_arg(b, to);
    const char* const argv[] = {"mren", "-i", session.temp_path, "-D", "sA", a, b, nullptr};
    return run(argv);
}

ImageStatus delete_in_image(const char* name)
{
    char a[kArgBytes];
    source_arg(a, name);
    const char* const argv[] = {"mdel", "-i", session.temp_path, a, nullptr};
    return run(argv);
}

// Calls `visit(name, is_directory)` for each entry of the root, until it
// returns true; then true.
template <typename Visit>
ImageStatus each_root_name_in(const char* image_path, Visit visit, bool* is_stopped)
{
    *is_stopped = false;
    char message[256];
    const char* const argv[] = {"mdir", "-b", "-i", image_path, "::", nullptr};
    if (!media::run_mtool_output(argv, listing, sizeof listing, message, sizeof message))
        return status_of(ImageStatus::tool, 0, message);
    for (char* line = listing; *line != '\0';) {
        char* end = std::strchr(line, '\n');
        if (end != nullptr)
            *end = '\0';
        if (std::strncmp(line, "::/", 3) == 0) {
            char* name = line + 3;
            const std::size_t length = std::strlen(name);
            const bool is_directory = length > 0 && name[length - 1] == '/';
            if (is_directory)
                name[length - 1] = '\0';
            if (visit(name, is_directory)) {
                *is_stopped = true;
                return ok();
            }
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return ok();
}

template <typename Visit>
ImageStatus each_root_name(Visit visit, bool* is_stopped)
{
    return each_root_name_in(session.temp_path, visit, is_stopped);
}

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
    return status_of(ImageStatus::name_taken);
}

// Compares the file at `fd_a` from its start with `fd_b` from its start.
ImageStatus same_bytes(int fd_a, int fd_b)
{
    for (;;) {
        const os::ReadResult a = os::read_full(fd_a, chunk_a, sizeof chunk_a);
        const os::ReadResult b = os::read_full(fd_b, chunk_b, sizeof chunk_b);
        if (a.error != 0 || b.error != 0)
            return status_of(ImageStatus::system, a.error != 0 ? a.error : b.error);
        if (a.count != b.count || std::memcmp(chunk_a, chunk_b, a.count) != 0)
            return status_of(ImageStatus::differs);
        if (a.count < sizeof chunk_a)
            return ok();
    }
}

// The file `name` of the root of the image at `image_path`, copied out
// into memory: `fd` reads it from its start.
ImageStatus copy_out(const char* image_path, const char* name, os::UniqueFd& fd)
{
    os::MemoryFile out = os::memory_file("zeb-copy-out");
    if (out.error != 0)
        return status_of(ImageStatus::system, out.error);
    char a[kArgBytes];
    source_arg(a, name);
    char message[256];
    const char* const argv[] = {"mcopy", "-i", image_path, a, "-", nullptr};
    if (!media::run_mtool_to(argv, out.fd.get(), message, sizeof message))
        return status_of(ImageStatus::tool, 0, message);
    if (const int error = os::rewind_file(out.fd.get()); error != 0)
        return status_of(ImageStatus::system, error);
    fd = std::move(out.fd);
    return ok();
}

// The copy of `name` read back out of the image equals the host file.
ImageStatus read_back(const char* host_path, const char* name)
{
    os::UniqueFd back;
    const ImageStatus copied = copy_out(session.temp_path, name, back);
    if (copied.kind != ImageStatus::ok)
        return copied;
    const os::SourceFile host = os::open_source(host_path);
    if (host.error != 0 || !host.fd.is_open())
        return status_of(ImageStatus::system, host.error != 0 ? host.error : EINVAL);
    return same_bytes(host.fd.get(), back.get());
}

// Copies the image's bytes into the session's temporary file.
int copy_image(const char* image_path)
{
    const os::SourceFile image = os::open_source(image_path);
    if (image.error != 0)
        return image.error;
    if (!image.fd.is_open())
        return EINVAL;
    int error = 0;
    for (;;) {
        const os::ReadResult got = os::read_full(image.fd.get(), chunk_a, sizeof chunk_a);
        if ((error = got.error) != 0 || got.count == 0)
            break;
        if ((error = os::write_full(session.temp_fd.get(), chunk_a, got.count)) != 0)
            break;
    }
    return error;
}

// The root's entry that FAT takes for `name`: its stored name, and whether
// it is a directory.
ImageStatus find_entry(const char* name, bool* is_there, char* stored, bool* is_directory)
{
    *is_there = false;
    *is_directory = false;
    if (!session.is_open)
        return status_of(ImageStatus::no_session);
    bool is_found = false;
    const ImageStatus listed = each_root_name(
        [&](const char* entry, bool is_dir) {
            if (!fat_names_equal(entry, name))
                return false;
            std::snprintf(stored, os::kNameBytes, "%s", entry);
            *is_directory = is_dir;
            return true;
        },
        &is_found);
    *is_there = is_found;
    return listed;
}

void end_session()
{
    session.temp_fd.reset();
    if (session.temp_name[0] != '\0')
        os::discard_temp_file(session.dir_fd.get(), session.temp_name);
    session.dir_fd.reset();
    session.is_open = false;
    session.is_broken = false;
    session.temp_name[0] = '\0';
    session.temp_path[0] = '\0';
    session.image_name[0] = '\0';
    session.image_id = {0, 0};
}

} // namespace

const char* image_status_text(const ImageStatus& status)
{
    switch (status.kind) {
    case ImageStatus::ok: return "copied";
    case ImageStatus::system: return std::strerror(status.error);
    case ImageStatus::bad_name: return status.text;
    case ImageStatus::image_full: return "no space left in the image";
    case ImageStatus::root_full: return "the image's root directory is full";
    case ImageStatus::name_taken: return "another file in the image holds this name";
    case ImageStatus::differs: return "the copy read back from the image differs";
    case ImageStatus::tool: return status.text;
    case ImageStatus::no_session: return "no image is open for writing";
    }
    return "unknown fault";
}

ImageStatus image_begin(const char* image_path)
{
    image_abandon();
    // The file a link names takes the rename, never the link itself.
    char real[os::kPathBytes];
    if (const int error = os::real_path(image_path, real); error != 0)
        return status_of(ImageStatus::system, error);
    image_path = real;
    char dir[os::kPathBytes];
    os::split_path(image_path, dir, session.image_name);
    const os::PathInfo info = os::stat_path(image_path);
    if (info.error != 0)
        return status_of(ImageStatus::system, info.error);
    if (info.kind != os::FileKind::regular)
        return status_of(ImageStatus::system, info.kind == os::FileKind::directory ? EISDIR : EINVAL);
    // The rename at the end would replace an image the user may not write.
    if (const int error = os::check_writable(image_path); error != 0)
        return status_of(ImageStatus::system, error);
    os::DirFile opened = os::open_directory(dir[0] == '\0' ? "." : dir);
    if (opened.error != 0)
        return status_of(ImageStatus::system, opened.error);
    session.dir_fd = std::move(opened.fd);
    os::TempFile temp = os::create_temp_file(session.dir_fd.get(), info.permissions);
    if (temp.error != 0) {
        end_session();
        return status_of(ImageStatus::system, temp.error);
    }
    session.temp_fd = std::move(temp.fd);
    std::memcpy(session.temp_name, temp.name, sizeof session.temp_name);
    // The image renamed back keeps its own mode, whatever the umask takes.
    if (const int error = os::set_permissions(session.temp_fd.get(), info.permissions); error != 0) {
        end_session();
        return status_of(ImageStatus::system, error);
    }
    session.image_id = info.stamp.id;
    int error = os::merge_path(session.temp_path, sizeof session.temp_path, dir, temp.name) ? 0 : ENAMETOOLONG;
    if (error == 0)
        error = copy_image(image_path);
    if (error != 0) {
        end_session();
        return status_of(ImageStatus::system, error);
    }
    session.is_open = true;
    return ok();
}

os::FileId image_file_id() { return session.image_id; }

ImageStatus image_find(const char* name, bool* is_there, char* stored)
{
    bool is_directory = false;
    return find_entry(name, is_there, stored, &is_directory);
}

ImageStatus image_put(const char* host_path, const char* name)
{
    const FatNameFault fault = check_fat_name(name);
    if (fault != FatNameFault::none)
        return status_of(ImageStatus::bad_name, 0, fat_name_fault_text(fault));
    if (!session.is_open)
        return status_of(ImageStatus::no_session);
    bool is_there = false;
    bool is_directory = false;
    char stored[os::kNameBytes];
    ImageStatus step = find_entry(name, &is_there, stored, &is_directory);
    if (step.kind != ImageStatus::ok)
        return step;
    if (is_there && is_directory)
        return status_of(ImageStatus::system, EISDIR);
    char aside[os::kNameBytes] = "";
    if (is_there) {
        if ((step = aside_name(aside)).kind != ImageStatus::ok || (step = rename_in_image(stored, aside)).kind != ImageStatus::ok)
            return step;
    }
    char target[kArgBytes];
    target_arg(target, name);
    char message[256];
    const char* const argv[] = {"mcopy", "-i", session.temp_path, "-D", "sA", host_path, target, nullptr};
    const bool is_faulted = read_back_fault > 0 && --read_back_fault == 0;
    bool is_silent = false;
    if (!media::run_mtool(argv, message, sizeof message, &is_silent)) {
        step = put_failure(message, is_silent);
    } else if ((step = is_faulted ? status_of(ImageStatus::differs) : read_back(host_path, name)).kind !=
               ImageStatus::ok) {
        if (delete_in_image(name).kind != ImageStatus::ok)
            session.is_broken = true;
    }
    if (step.kind != ImageStatus::ok) {
        if (is_there && rename_in_image(aside, stored).kind != ImageStatus::ok)
            session.is_broken = true;
        return step;
    }
    if (is_there && delete_in_image(aside).kind != ImageStatus::ok)
        session.is_broken = true;
    return ok();
}

ImageStatus image_commit()
{
    if (!session.is_open)
        return status_of(ImageStatus::no_session);
    if (session.is_broken) {
        end_session();
        return status_of(ImageStatus::tool, 0, "a failed step in the image could not be undone; the image is kept as it was");
    }
    int error = os::sync_file(session.temp_fd.get());
    if (error == 0)
        error = session.temp_fd.close();
    if (error == 0 &&
        (error = os::commit_temp_file(session.dir_fd.get(), session.temp_name, session.image_name)) == 0) {
        session.temp_name[0] = '\0';
        error = os::sync_directory(session.dir_fd.get());
    }
    end_session();
    return error == 0 ? ok() : status_of(ImageStatus::system, error);
}

void image_abandon()
{
    end_session();
}

void set_image_read_back_fault(int nth) { read_back_fault = nth; }

ImageCopy image_read_copy(const char* image_path, const char* name)
{
    ImageCopy copy{ok(), false, os::UniqueFd()};
    if (const FatNameFault fault = check_fat_name(name); fault != FatNameFault::none) {
        copy.status = status_of(ImageStatus::bad_name, 0, fat_name_fault_text(fault));
        return copy;
    }
    char stored[os::kNameBytes] = "";
    bool is_found = false;
    copy.status = each_root_name_in(
        image_path,
        [&](const char* entry, bool is_dir) {
            if (is_dir || !fat_names_equal(entry, name))
                return false;
            std::snprintf(stored, sizeof stored, "%s", entry);
            return true;
        },
        &is_found);
    if (copy.status.kind != ImageStatus::ok || !is_found)
        return copy;
    copy.is_there = true;
    copy.status = copy_out(image_path, stored, copy.fd);
    return copy;
}

} // namespace media
