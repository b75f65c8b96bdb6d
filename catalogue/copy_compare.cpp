/*
 * Judges a copy against its recorded size and SHA-256, cheapest test first. The entry points
 * differ in how they open the copy and meet in compare_opened, which settles absent names, open
 * errors and a wrong size without reading; compare_bytes hashes the rest. The hash and buffer are
 * static, so two comparisons must not run at once.
 */
#include "catalogue/copy_compare.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "os/sha256.h"

namespace catalogue {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// `what` is kept as a pointer, so callers pass string literals; `detail` is copied, cut to fit,
// and may sit in a local buffer.
CopyVerdict verdict(CopyVerdict::Finding finding, const char* what, const char* detail = "")
{
    CopyVerdict v{finding, what, ""};
    std::snprintf(v.detail, sizeof v.detail, "%s", detail);
    return v;
}

CopyVerdict cannot_read(int error) { return verdict(CopyVerdict::unreadable, "cannot read", std::strerror(error)); }

// What a copy should be.
struct Recorded {
    std::uint64_t size;
    const char* sha256;
};

// The bytes of `fd` from its start, at most one more than recorded,
// against the recorded size and SHA-256.
CopyVerdict compare_bytes(const Recorded& line, int fd)
{
    static os::Sha256 sha;
    static char chunk[kReadChunk];
    // With 100 recorded, up to 101 bytes are read: the extra one exposes a file that grew after
    // its size was taken. At UINT64_MAX the addition would wrap to 0.
    const std::uint64_t most = line.size == UINT64_MAX ? line.size : line.size + 1;
    std::uint64_t total = 0;
    bool is_hashed = sha.begin();
    for (;;) {
        const std::uint64_t left = most - total;
        const std::size_t want = left < sizeof chunk ? static_cast<std::size_t>(left) : sizeof chunk;
        const os::ReadResult got = os::read_full(fd, chunk, want);
        if (got.error != 0)
            return cannot_read(got.error);
        // update stands first so that it runs for each chunk; one failure keeps is_hashed false to
        // the end.
        is_hashed = sha.update(chunk, got.count) && is_hashed;
        total += got.count;
        if (got.count < want || total == most)
            break;
    }
    char hex[os::kSha256HexBytes];
    if (!is_hashed || !sha.finish_hex(hex))
        return verdict(CopyVerdict::unreadable, "cannot read", "SHA-256 failed in libcrypto");
    char detail[96];
    if (total > line.size) {
        std::snprintf(detail, sizeof detail, "more than the %" PRIu64 " bytes the catalogue says", line.size);
        return verdict(CopyVerdict::differing, "size differs", detail);
    }
    if (total < line.size) {
        std::snprintf(detail, sizeof detail, "%" PRIu64 " bytes read, catalogue says %" PRIu64, total, line.size);
        return verdict(CopyVerdict::differing, "size differs", detail);
    }
    // The hex text itself is compared, so the recorded digest must use the letter case finish_hex
    // writes.
    if (std::strcmp(hex, line.sha256) != 0)
        return verdict(CopyVerdict::differing, "content differs");
    return verdict(CopyVerdict::intact, "");
}

// The copy opened, or why not: the name holds nothing, or no regular file.
CopyVerdict compare_opened(const Recorded& line, const os::SourceFile& copy)
{
    // No error but no open descriptor either means the name exists and is no regular file; it
    // counts as missing, like ENOENT.
    if (copy.error == ENOENT || (copy.error == 0 && !copy.fd.is_open()))
        return verdict(CopyVerdict::missing, "missing", copy.error == 0 ? "not a regular file" : "");
    if (copy.error != 0)
        return cannot_read(copy.error);
    if (copy.info.stamp.size != line.size) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "%" PRIu64 " bytes, catalogue says %" PRIu64, copy.info.stamp.size,
                      line.size);
        return verdict(CopyVerdict::differing, "size differs", detail);
    }
    return compare_bytes(line, copy.fd.get());
}

} // namespace

CopyVerdict compare_in_directory(const CatalogLine& line, const char* dir)
{
    return compare_opened({line.size, line.sha256}, os::open_unblocking_in(dir, line.name));
}

CopyVerdict compare_file(const char* path, std::uint64_t size, const char* sha256)
{
    return compare_opened({size, sha256}, os::open_unblocking(path));
}

CopyVerdict compare_read_out(const CatalogLine& line, const media::ImageReadOut& image)
{
    const os::SourceFile copy = image.open_copy(line.name);
    // A name absent from an image whose reading failed may have been lost to that failure, so it
    // is unreadable and not missing.
    if (copy.error == ENOENT && image.has_failed())
        return verdict(CopyVerdict::unreadable, "cannot read", image.why());
    return compare_opened({line.size, line.sha256}, copy);
}

} // namespace catalogue
