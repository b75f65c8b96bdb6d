/*
 * Reads the boot sector, root directory and first FAT of an image file or diskette device, and
 * draws the label, serial and geometry from them. read_fat_volume opens the path and hands the
 * descriptor to read_open_volume, which gets the raw bytes from read_volume_root and the names
 * from read_volume_name. Root and FAT bytes land in two static buffers, so the pointers handed out
 * hold their content just until the next read of the same kind, and concurrent calls would
 * overwrite each other. read_first_fat needs the layout of a sound boot sector.
 */
#include "media/fat_volume.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/fat_directory.h"
#include "os/block_device.h"
#include "os/file_io.h"

namespace media {

namespace {

constexpr std::size_t kEntryBytes = 32;
constexpr std::size_t kLabelField = 11;
constexpr std::size_t kBootLabelOffset = 43;
constexpr unsigned char kAttrLabel = 0x08;
// Contains the label bit 0x08, so long-name entries have to be ruled out before that bit is
// tested.
constexpr unsigned char kAttrLongName = 0x0F;
constexpr unsigned char kEntryFree = 0x00; // this entry and every one after it
constexpr unsigned char kEntryDeleted = 0xE5;

// The 11 bytes of a label field as UTF-8 into `out`, trailing blanks
// dropped; false (out "") when a byte is a control byte.
bool label_of(const unsigned char* field, char (&out)[kLabelBytes])
{
    out[0] = '\0';
    std::size_t length = kLabelField;
    while (length > 0 && field[length - 1] == ' ')
        --length;
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char byte = field[i];
        if (byte < 0x20 || byte == 0x7F) {
            // Characters before the bad byte are already in `out`; this takes them back. A field
            // of blanks alone also gives "", but returns true.
            out[0] = '\0';
            return false;
        }
        append_utf8(cp850_code_point(byte), out, sizeof out, &n);
    }
    out[n] = '\0';
    return true;
}

// The field has no NUL, so all 11 bytes are compared, padding included.
bool is_no_name(const unsigned char* field) { return std::memcmp(field, "NO NAME    ", kLabelField) == 0; }

int hex_value(char c)
{
    // Small letters give -1, so serials are accepted in upper case alone, as serial_text writes
    // them.
    if (c >= '0' && c <= '9')
        return c - '0';
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// 65535 entries of 32 bytes are 2,097,120 bytes, too much to put on a stack.
unsigned char root_bytes_buffer[65535 * kEntryBytes]; // the largest root a boot sector can give
unsigned char first_fat_buffer[kMaxFatBytesUsed];

FatVolume volume_failed(int error)
{
    FatVolume volume{};
    volume.status = FatVolume::failed;
    volume.error = error;
    return volume;
}

FatVolume volume_not_fat(BootSectorFault fault)
{
    FatVolume volume{};
    volume.status = FatVolume::not_fat;
    volume.fault = fault;
    return volume;
}

} // namespace

VolumeName read_volume_name(const FatLayout& layout, const unsigned char* boot, const unsigned char* root,
                            std::size_t root_bytes)
{
    VolumeName name{};
    name.has_serial = layout.has_serial;
    name.serial = layout.serial;
    bool has_root_label = false;
    // A partial entry at the end is left out: 100 bytes hold three entries, and the last 4 bytes
    // are not looked at.
    for (std::size_t at = 0; at + kEntryBytes <= root_bytes && root[at] != kEntryFree; at += kEntryBytes) {
        const unsigned char* entry = root + at;
        const unsigned char attributes = entry[11];
        if (entry[0] == kEntryDeleted || attributes == kAttrLongName)
            continue;
        if ((attributes & kAttrLabel) == 0) {
            // Counts subdirectories too, as their entries lack the label bit.
            ++name.root_files;
        } else if (!has_root_label) {
            // The first label entry wins. Even when label_of refuses its bytes, has_label is set
            // and the boot sector's label is not consulted.
            has_root_label = true;
            name.has_label = true;
            label_of(entry, name.label);
        }
    }
    // has_label stays false for a label taken from the boot sector, so it speaks for the root
    // entry alone.
    if (!has_root_label && layout.has_serial && !is_no_name(boot + kBootLabelOffset))
        label_of(boot + kBootLabelOffset, name.label);
    return name;
}

void serial_text(std::uint32_t serial, char (&out)[kSerialTextBytes])
{
    // 0x1A2B3C4D becomes "1A2B-3C4D", nine characters and the NUL.
    std::snprintf(out, sizeof out, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                  static_cast<unsigned>(serial & 0xFFFF));
}

// Takes exactly the form serial_text writes, and leaves `*serial` untouched on failure. A shorter
// text fails at its NUL, which is neither a digit nor the dash, so nothing beyond it is read.
bool parse_serial_text(const char* text, std::uint32_t* serial)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 9; ++i) {
        if (i == 4) {
            if (text[i] != '-')
                return false;
            continue;
        }
        const int digit = hex_value(text[i]);
        if (digit < 0)
            return false;
        // Eight digits of four bits fill the 32 bits exactly, so nothing is shifted out.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    if (text[9] != '\0')
        return false;
    *serial = value;
    return true;
}

VolumeRoot read_volume_root(int fd)
{
    VolumeRoot read{};
    read.root = root_bytes_buffer;
    const os::ReadResult got = os::read_at(fd, read.boot, sizeof read.boot, 0);
    // The layout is filled in after both tests pass; until then root_bytes stays 0, though `root`
    // already points at the buffer.
    if ((read.error = got.error) != 0)
        return read;
    const BootSector sector = read_boot_sector(read.boot, got.count);
    if ((read.fault = sector.fault) != BootSectorFault::none)
        return read;
    read.layout = sector.layout;
    const FatLayout& layout = read.layout;
    const os::ReadResult root = os::read_at(fd, root_bytes_buffer,
                                            static_cast<std::size_t>(layout.root_entries) * kEntryBytes,
                                            layout.root_offset);
    read.error = root.error;
    // A short read is no error here; the caller has to compare root_bytes with the size the layout
    // gives.
    read.root_bytes = root.error == 0 ? root.count : 0;
    return read;
}

// `layout.fat_bytes_used` must fit kMaxFatBytesUsed, the buffer's size. The count returned can be
// smaller when the medium ends early.
FirstFat read_first_fat(int fd, const FatLayout& layout)
{
    const os::ReadResult got = os::read_at(fd, first_fat_buffer, layout.fat_bytes_used, layout.first_fat_offset);
    return FirstFat{got.error, first_fat_buffer, got.error == 0 ? got.count : 0};
}

namespace {

FatVolume read_open_volume(int fd)
{
    const VolumeRoot read = read_volume_root(fd);
    if (read.error != 0)
        return volume_failed(read.error);
    if (read.fault != BootSectorFault::none)
        return volume_not_fat(read.fault);
    // A root cut short is reported as not_fat with fault `none`, so callers must go by the status
    // and not by the fault.
    if (read.root_bytes < static_cast<std::size_t>(read.layout.root_entries) * kEntryBytes)
        return volume_not_fat(BootSectorFault::none);
    FatVolume volume{};
    volume.status = FatVolume::ok;
    volume.name = read_volume_name(read.layout, read.boot, read.root, read.root_bytes);
    volume.layout = read.layout;
    return volume;
}

// A diskette drive's buffers go first: the diskette may have been changed.
FatVolume read_device_volume(const char* path)
{
    const os::BlockDevice device = os::open_block_device(path, os::DeviceUse::read);
    if (device.error != 0)
        return volume_failed(device.error);
    // Has to come before the first read, or sectors of the previous diskette could be served from
    // the cache.
    if (const int error = os::drop_device_buffers(device.fd.get()); error != 0)
        return volume_failed(error);
    return read_open_volume(device.fd.get());
}

} // namespace

FatVolume read_fat_volume(const char* path)
{
    if (os::is_block_device(path))
        return read_device_volume(path);
    const os::SourceFile file = os::open_unblocking(path);
    if (file.error != 0)
        return volume_failed(file.error);
    // Opening gave neither an error nor a descriptor, so an errno is chosen here: EISDIR for a
    // directory, EINVAL for other kinds.
    if (!file.fd.is_open())
        return volume_failed(file.info.kind == os::FileKind::directory ? EISDIR : EINVAL);
    return read_open_volume(file.fd.get());
}

bool standard_geometry_of(const FatLayout& layout, DisketteGeometry* out)
{
    for (const DisketteGeometry& g : kStandardGeometries) {
        // The sector count is the product of the three: 80 tracks, 2 heads and 18 sectors make
        // 2880. Cluster size and root entries must match too, so an equal capacity laid out
        // otherwise is not taken as standard, and `*out` is then left unwritten.
        if (layout.bytes_per_sector == 512 && layout.total_sectors == g.tracks * g.heads * g.sectors_per_track &&
            layout.cluster_bytes == g.cluster_bytes && layout.root_entries == g.root_entries) {
            *out = g;
            return true;
        }
    }
    return false;
}

} // namespace media
