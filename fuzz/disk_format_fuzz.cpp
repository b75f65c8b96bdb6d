// The format setting parser against its definition: a named format (any
// letter case) or decimal UNITSxBYTES, nothing else; a refused text leaves
// the result untouched; an accepted one prints back as itself; and the
// judgement of the figures always gives a bounded, terminated notice.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "media/disk_format.h"

namespace {

struct Named {
    const char* name;
    std::uint64_t units;
    std::uint64_t unit_bytes;
};
constexpr Named kNamed[] = {
    {"160k", 313, 512},   {"180k", 351, 512},   {"320k", 315, 1024},  {"360k", 354, 1024},
    {"720k", 713, 1024},  {"1.2m", 2371, 512},  {"1.44m", 2847, 512}, {"1.68m", 3325, 512},
    {"2.88m", 2863, 1024},
};

std::string lower(std::string s)
{
    for (char& c : s)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

// A run of decimal digits as a 64-bit number; false past 64 bits.
bool decimal(const std::string& digits, std::uint64_t* out)
{
    const std::string largest = "18446744073709551615";
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    std::size_t first = 0;
    while (first + 1 < digits.size() && digits[first] == '0')
        ++first;
    const std::string d = digits.substr(first);
    if (d.size() > largest.size() || (d.size() == largest.size() && d > largest))
        return false;
    std::uint64_t value = 0;
    for (char c : d)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    *out = value;
    return true;
}

bool reference_parse(const std::string& text, media::DiskFormat* out)
{
    for (const Named& n : kNamed) {
        if (lower(text) == n.name) {
            *out = {n.units, n.unit_bytes};
            return true;
        }
    }
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    media::DiskFormat f{};
    if (!decimal(text.substr(0, x), &f.units) || !decimal(text.substr(x + 1), &f.unit_bytes))
        return false;
    *out = f;
    return true;
}

void check_judgement(int drive, std::uint64_t units, std::uint64_t unit_bytes, const char* format_text)
{
    const media::DriveSpace space = media::judge_space(drive, units, unit_bytes, format_text);
    const bool fits = unit_bytes >= 1 && unit_bytes <= 32767 && units <= 32767;
    FUZZ_CHECK(space.status == (fits ? media::DriveSpace::ok : media::DriveSpace::unfit));
    FUZZ_CHECK(space.free_units == units && space.unit_bytes == unit_bytes);
    FUZZ_CHECK(std::memchr(space.message, '\0', sizeof space.message) != nullptr);
    FUZZ_CHECK(std::memchr(space.remedy, '\0', sizeof space.remedy) != nullptr);
    if (fits) {
        FUZZ_CHECK(space.message[0] == '\0' && space.remedy[0] == '\0');
    } else {
        // The remedy names the setting that mends it; neither part breaks
        // its row.
        const char* setting = drive == 1 ? "ZEB_FORMAT_A" : "ZEB_FORMAT_B";
        FUZZ_CHECK(std::strstr(space.remedy, setting) != nullptr);
        FUZZ_CHECK(space.message[0] != '\0');
        FUZZ_CHECK(std::strchr(space.message, '\n') == nullptr && std::strchr(space.remedy, '\n') == nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string setting = text.substr(0, text.find('\0'));

    const media::DiskFormat untouched{0x5A5A5A5A5A5A5A5Aull, 0xA5A5A5A5A5A5A5A5ull};
    media::DiskFormat got = untouched;
    const bool accepted = media::parse_disk_format(setting.c_str(), &got);
    media::DiskFormat expected = untouched;
    FUZZ_CHECK(accepted == reference_parse(setting, &expected));
    FUZZ_CHECK(got.units == expected.units && got.unit_bytes == expected.unit_bytes);

    if (accepted) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%" PRIu64 "x%" PRIu64, got.units, got.unit_bytes);
        media::DiskFormat again{};
        FUZZ_CHECK(media::parse_disk_format(printed, &again));
        FUZZ_CHECK(again.units == got.units && again.unit_bytes == got.unit_bytes);
        check_judgement(1, got.units, got.unit_bytes, setting.c_str());
        check_judgement(2, got.units, got.unit_bytes, nullptr);
    }
    // Any figures, from the file system or from a setting the parser took
    // (only those reach the judgement).
    if (size >= 17) {
        std::uint64_t units = 0;
        std::uint64_t unit_bytes = 0;
        std::memcpy(&units, data + 1, sizeof units);
        std::memcpy(&unit_bytes, data + 9, sizeof unit_bytes);
        check_judgement(1 + (data[0] & 1), units, unit_bytes, (accepted && (data[0] & 2)) ? setting.c_str() : nullptr);
    }
    return 0;
}
