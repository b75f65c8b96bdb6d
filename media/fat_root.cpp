#include "media/fat_root.h"

#include <cstring>

#include "media/fat_directory.h"

namespace media {

namespace {

constexpr unsigned char kDeleted = 0xE5;
constexpr unsigned char kLongNameAttr = 0x0F;
constexpr unsigned char kVolumeAttr = 0x08;
constexpr unsigned char kDirectoryAttr = 0x10;
constexpr unsigned char kLowerBase = 0x08; // the case bits of byte 12
constexpr unsigned char kLowerExt = 0x10;
constexpr int kMaxLongEntries = 20; // 255 units in 13-unit entries
// Where a long-name entry keeps its 13 UTF-16 units.
constexpr int kUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

std::uint32_t le16(const unsigned char* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }

unsigned char short_checksum(const unsigned char* entry)
{
    unsigned char sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    return sum;
}

// Bytes [from, from + length) of a short entry up to a NUL and without
// their trailing blanks, as mtools reads them: characters of code page 850,
// lowered (ASCII letters only) when `is_lower`.
void put_short_part(const unsigned char* from, int length, bool is_lower, char* out, std::size_t size,
                    std::size_t* at)
{
    for (int i = 0; i < length; ++i) {
        if (from[i] == 0x00)
            length = i;
    }
    while (length > 0 && from[length - 1] == ' ')
        --length;
    for (int i = 0; i < length; ++i) {
        unsigned char byte = from[i];
        if (is_lower && byte >= 'A' && byte <= 'Z')
            byte = static_cast<unsigned char>(byte + 0x20);
        append_utf8(cp850_code_point(byte), out, size, at);
    }
}

void short_name_of(const unsigned char* entry, bool with_case, char* out, std::size_t size)
{
    std::size_t at = 0;
    unsigned char base[8];
    std::memcpy(base, entry, 8);
    if (base[0] == 0x05)
        base[0] = kDeleted; // a name that starts with 0xE5 keeps it as 0x05
    put_short_part(base, 8, with_case && (entry[12] & kLowerBase) != 0, out, size, &at);
    char ext[12];
    std::size_t ext_at = 0;
    put_short_part(entry + 8, 3, false, ext, sizeof ext, &ext_at);
    if (ext_at > 0) {
        if (at + 1 < size)
            out[at++] = '.';
        put_short_part(entry + 8, 3, with_case && (entry[12] & kLowerExt) != 0, out, size, &at);
    }
    out[at] = '\0';
}

// The long name gathered for the short entry at `entry`, when the entries
// before it are a whole chain that goes with it.
struct LongChain {
    int expected; // the ordinal the next entry must have, 0: none open
    int entries;
    unsigned char checksum;
    std::uint16_t units[kMaxLongEntries * 13];
};

void take_long_entry(LongChain& chain, const unsigned char* entry)
{
    const int ordinal = entry[0] & 0x3F;
    const bool is_first = (entry[0] & 0x40) != 0;
    if (is_first) {
        chain.expected = ordinal;
        chain.entries = ordinal;
        chain.checksum = entry[13];
    }
    if (ordinal == 0 || ordinal > kMaxLongEntries || ordinal != chain.expected || entry[13] != chain.checksum) {
        chain.expected = 0;
        return;
    }
    for (int k = 0; k < 13; ++k)
        chain.units[(ordinal - 1) * 13 + k] = static_cast<std::uint16_t>(le16(entry + kUnitOffsets[k]));
    --chain.expected;
    if (chain.expected == 0)
        chain.expected = -1; // complete: the short entry must come next
}

// The chain's name into `out`, the units up to the first 0 or 0xFFFF.
bool long_name_of(const LongChain& chain, const unsigned char* entry, char* out, std::size_t size)
{
    if (chain.expected != -1 || chain.checksum != short_checksum(entry))
        return false;
    std::size_t at = 0;
    const int units = chain.entries * 13;
    for (int k = 0; k < units; ++k) {
        std::uint32_t c = chain.units[k];
        if (c == 0x0000 || c == 0xFFFF)
            break;
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units && chain.units[k + 1] >= 0xDC00 &&
            chain.units[k + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (chain.units[k + 1] - 0xDC00);
            ++k;
        }
        append_utf8(c, out, size, &at);
    }
    out[at] = '\0';
    return at > 0;
}

bool is_dot_entry(const unsigned char* entry)
{
    return entry[0] == '.' && (entry[1] == ' ' || (entry[1] == '.' && entry[2] == ' '));
}

} // namespace

bool next_root_name(RootCursor& cursor, RootName* out)
{
    static LongChain chain;
    chain.expected = 0;
    for (; cursor.at < cursor.entry_count; ++cursor.at) {
        const unsigned char* entry = cursor.root + cursor.at * kDirEntryBytes;
        if (entry[0] == 0x00) {
            cursor.at = cursor.entry_count; // nothing is used after the first entry never used
            return false;
        }
        if (entry[0] == kDeleted) {
            chain.expected = 0;
            continue;
        }
        if (entry[11] == kLongNameAttr) {
            take_long_entry(chain, entry);
            continue;
        }
        const bool is_listed = (entry[11] & kVolumeAttr) == 0 && !is_dot_entry(entry);
        if (is_listed) {
            short_name_of(entry, false, out->short_name, sizeof out->short_name);
            if (!long_name_of(chain, entry, out->listed, sizeof out->listed))
                short_name_of(entry, true, out->listed, sizeof out->listed);
            out->is_directory = (entry[11] & kDirectoryAttr) != 0;
            out->first_cluster = le16(entry + 26);
            out->size = le16(entry + 28) | le16(entry + 30) << 16;
            out->slot = cursor.at++;
            return true;
        }
        chain.expected = 0;
    }
    return false;
}

bool find_volume_label(const unsigned char* root, std::size_t entry_count, char (&label)[kLabelBytes])
{
    for (std::size_t i = 0; i < entry_count; ++i) {
        const unsigned char* entry = root + i * kDirEntryBytes;
        if (entry[0] == 0x00)
            return false;
        if (entry[0] == kDeleted || entry[11] == kLongNameAttr || (entry[11] & kVolumeAttr) == 0)
            continue;
        std::size_t at = 0;
        put_short_part(entry, 11, false, label, sizeof label, &at);
        label[at] = '\0';
        return true;
    }
    return false;
}

} // namespace media
