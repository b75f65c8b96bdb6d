/*
 * Puts a diskette's number into a name in place of its '#' runs, and works out that number from
 * the first one. is_numbered and numbered_name both ask last_component where '#' begins to count,
 * so they agree on which settings are numbered. The result is built in a local buffer and copied
 * out only when complete, which keeps the caller's buffer untouched on failure.
 */
#include "media/numbered_name.h"

#include <cstring>

#include "os/file_search.h"

namespace media {

namespace {

// Start of the last component: after the last '/' that some other byte
// follows.
std::size_t last_component(const char* setting, std::size_t length)
{
    // For "a#/b##/" end drops to 6 and start to 3, so only the second component's '#' count; a
    // setting of slashes alone gives 0.
    std::size_t end = length;
    while (end > 0 && setting[end - 1] == '/')
        --end;
    std::size_t start = end;
    while (start > 0 && setting[start - 1] != '/')
        --start;
    return start;
}

// Decimal digits of `number`, most significant first; their count.
std::size_t to_digits(std::uint64_t number, char* digits)
{
    // Twenty digits hold the largest 64-bit number; the do loop makes 0 one digit.
    char reversed[20];
    std::size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    for (std::size_t i = 0; i < n; ++i)
        digits[i] = reversed[n - 1 - i];
    return n;
}

} // namespace

bool parse_first_number(const char* text, std::uint64_t* out)
{
    if (text == nullptr || text[0] == '\0') {
        *out = kFirstNumberDefault;
        return true;
    }
    std::uint64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        // Tested after each digit, so value stays below ten thousand million and cannot overflow,
        // however long the text.
        if (value > kFirstNumberMax)
            return false;
    }
    *out = value;
    return true;
}

std::uint64_t diskette_number(std::uint64_t first_number, int d)
{
    return first_number + static_cast<std::uint64_t>(d > 0 ? d - 1 : 0);
}

bool is_numbered(const char* setting)
{
    const std::size_t length = std::strlen(setting);
    return std::memchr(setting + last_component(setting, length), '#',
                       length - last_component(setting, length)) != nullptr;
}

bool numbered_name(const char* setting, std::uint64_t number, char* out, std::size_t out_size)
{
    if (out_size == 0)
        return false;
    char result[os::kPathBytes];
    const std::size_t limit = (out_size < sizeof result ? out_size : sizeof result) - 1;
    const std::size_t length = std::strlen(setting);
    const std::size_t start = last_component(setting, length);
    char digits[20];
    const std::size_t digit_count = to_digits(number, digits);

    std::size_t n = 0;
    for (std::size_t i = 0; i < length;) {
        std::size_t run = 0;
        while (i >= start && i + run < length && setting[i + run] == '#')
            ++run;
        if (run == 0) {
            if (n == limit)
                return false;
            result[n++] = setting[i++];
            continue;
        }
        // For disk## the number 7 has run 2 and one digit: width 2, one zero, then 7. The number
        // 100 has width 3 and no zeros.
        const std::size_t width = run > digit_count ? run : digit_count;
        if (limit - n < width)
            return false;
        for (std::size_t z = digit_count; z < run; ++z)
            result[n++] = '0';
        std::memcpy(result + n, digits, digit_count);
        n += digit_count;
        i += run;
    }
    result[n] = '\0';
    std::memcpy(out, result, n + 1);
    return true;
}

} // namespace media
