#include "media/image_root.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "media/fat_name.h"
#include "media/fat_root.h"
#include "media/image_file.h"
#include "media/mtools.h"
#include "media/root_listing.h"
#include "os/file_io.h"

namespace media {

namespace {

int read_back_fault = 0; // the put whose read-back differs, counted down

ImageStatus ok() { return image_status(ImageStatus::ok); }

// mtools' line for a failed put, as the copy's own status; without one,
// -D s skipped a clash with another file's short name.
ImageStatus put_failure(const char* line, bool is_silent)
{
    if (is_silent)
        return image_status(ImageStatus::name_taken);
    if (std::strstr(line, "Disk full") != nullptr)
        return image_status(ImageStatus::image_full);
    if (std::strstr(line, "No directory slots") != nullptr)
        return image_status(ImageStatus::root_full);
    return image_status(ImageStatus::tool, 0, line);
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
    return media::run_mtool(argv, message, sizeof message) ? ok() : image_status(ImageStatus::tool, 0, message);
}

// The argument vector of one run over many names: the program's own
// arguments, then the names, then what follows them.
constexpr int kMaxBatchArgs = kMaxRootBatch + 16;
const char* batch_argv[kMaxBatchArgs];
char batch_patterns[kMaxRootBatch][kArgBytes];

// The head, then each name (made a pattern of when `as_patterns`), then the
// tail; false when they do not fit.
bool batch_args(std::initializer_list<const char*> head, const char* const* names, int count, bool as_patterns,
                std::initializer_list<const char*> tail)
{
    if (count > kMaxRootBatch || static_cast<int>(head.size() + tail.size()) + count >= kMaxBatchArgs)
        return false;
    int n = 0;
    for (const char* a : head)
        batch_argv[n++] = a;
    for (int k = 0; k < count; ++k) {
        if (as_patterns) {
            source_arg(batch_patterns[k], names[k]);
            batch_argv[n++] = batch_patterns[k];
        } else {
            batch_argv[n++] = names[k];
        }
    }
    for (const char* a : tail)
        batch_argv[n++] = a;
    batch_argv[n] = nullptr;
    return true;
}

// An mcopy that puts files in: a failure as the put's own status.
ImageStatus run_put(const char* const argv[])
{
    char message[256];
    bool is_silent = false;
    if (media::run_mtool(argv, message, sizeof message, &is_silent))
        return ok();
    return put_failure(message, is_silent);
}

} // namespace

ImageStatus image_status(ImageStatus::Kind kind, int error, const char* text)
{
    ImageStatus s{};
    s.kind = kind;
    s.error = error;
    std::snprintf(s.text, sizeof s.text, "%s", text);
    return s;
}

void add_to_status(ImageStatus* status, const char* what)
{
    const std::size_t length = std::strlen(status->text);
    const std::size_t room = sizeof status->text - length;
    std::snprintf(status->text + length, room, "%s%s", length > 0 ? "; " : "", what);
}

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
    case ImageStatus::refused: return status.text;
    }
    return "unknown fault";
}

ImageStatus list_image_root(const char* image_path)
{
    const ImageRootBytes root = read_image_root(image_path);
    if (root.error != 0)
        return image_status(ImageStatus::system, root.error);
    build_root_listing(root.bytes, root.entry_count);
    return ok();
}

void find_in_root_listing(const char* name, RootEntry* out)
{
    const int k = find_in_listing(name);
    out->is_there = k >= 0;
    out->is_directory = k >= 0 && is_listed_directory(k);
    out->is_alias = k >= 0 && !fat_names_equal(listed_name(k), name);
    std::snprintf(out->stored, sizeof out->stored, "%s", k >= 0 ? listed_name(k) : "");
    out->first_cluster = k >= 0 ? listed_first_cluster(k) : 0;
    out->size = k >= 0 ? listed_size(k) : 0;
}

ImageStatus find_root_entry(const char* image_path, const char* name, RootEntry* out)
{
    const ImageStatus listed = list_image_root(image_path);
    if (listed.kind != ImageStatus::ok) {
        *out = RootEntry{};
        return listed;
    }
    find_in_root_listing(name, out);
    return listed;
}

ImageStatus copy_into_root(const char* image_path, const char* host_path, const char* name)
{
    char target[kArgBytes];
    target_arg(target, name);
    const char* const argv[] = {"mcopy", "-i", image_path, "-m", "-D", "sA", host_path, target, nullptr};
    return run_put(argv);
}

ImageStatus rename_in_root(const char* image_path, const char* from, const char* to)
{
    char a[kArgBytes];
    char b[kArgBytes];
    source_arg(a, from);
    target_arg(b, to);
    const char* const argv[] = {"mren", "-i", image_path, "-D", "sA", a, b, nullptr};
    return run(argv);
}

ImageStatus delete_in_root(const char* image_path, const char* name)
{
    char a[kArgBytes];
    source_arg(a, name);
    const char* const argv[] = {"mdel", "-i", image_path, a, nullptr};
    return run(argv);
}

ImageStatus copy_all_into_root(const char* image_path, const char* const* host_paths, int count)
{
    if (!batch_args({"mcopy", "-i", image_path, "-m", "-D", "sA"}, host_paths, count, false, {"::/"}))
        return image_status(ImageStatus::system, E2BIG);
    return run_put(batch_argv);
}

ImageStatus delete_all_in_root(const char* image_path, const char* const* names, int count)
{
    if (!batch_args({"mdel", "-i", image_path}, names, count, true, {}))
        return image_status(ImageStatus::system, E2BIG);
    return run_put(batch_argv);
}

// mlabel says "No directory slots" and exits with 0 where the root has no
// entry for the label, so the root is read for it afterwards.
ImageStatus label_root(const char* image_path, const char* label)
{
    char target[kArgBytes];
    std::snprintf(target, sizeof target, "::%s", label);
    const char* const argv[] = {"mlabel", "-i", image_path, target, nullptr};
    const ImageStatus labelled = run(argv);
    if (labelled.kind != ImageStatus::ok)
        return labelled;
    const ImageRootBytes root = read_image_root(image_path);
    if (root.error != 0)
        return image_status(ImageStatus::system, root.error);
    char found[kLabelBytes];
    if (!find_volume_label(root.bytes, root.entry_count, found))
        return image_status(ImageStatus::root_full);
    return std::strcmp(found, label) == 0 ? ok() : image_status(ImageStatus::tool, 0, "mlabel wrote another label");
}

void set_image_read_back_fault(int nth) { read_back_fault = nth; }

bool is_read_back_faulted() { return read_back_fault > 0 && --read_back_fault == 0; }

} // namespace media
