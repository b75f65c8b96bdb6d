// The FID-line scan against a plain reference: the runs of digits of the
// line, in order, each as its true value or, past 64 bits, as the largest.
// Blanking the line's other bytes keeps its digits and so its values.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "listing/fid_list.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of digits, by comparing it as text with the largest.
std::int64_t run_value(const std::string& run)
{
    const std::string largest = "9223372036854775807";
    std::size_t first = 0;
    while (first + 1 < run.size() && run[first] == '0')
        ++first;
    const std::string digits = run.substr(first);
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest))
        return INT64_MAX;
    std::int64_t value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

std::vector<std::int64_t> reference_scan(const char* line, std::size_t length)
{
    std::vector<std::int64_t> values;
    std::string run;
    for (std::size_t p = 0; p <= length; ++p) {
        if (p < length && is_digit(line[p])) {
            run += line[p];
        } else if (!run.empty()) {
            values.push_back(run_value(run));
            run.clear();
        }
    }
    return values;
}

std::vector<std::int64_t> scanned(const char* line, std::size_t length)
{
    std::vector<std::int64_t> values;
    listing::scan_fids(line, length, [&](std::int64_t v) { values.push_back(v); });
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy without a terminator: the scan must stay inside
    // the length it is given.
    std::vector<char> line(data, data + size);
    const char* bytes = line.empty() ? "" : line.data();

    const std::vector<std::int64_t> expected = reference_scan(bytes, size);
    FUZZ_CHECK(scanned(bytes, size) == expected);
    for (std::int64_t v : expected)
        FUZZ_CHECK(v >= 0);

    // A shorter length is a line that ends there.
    if (size > 0) {
        const std::size_t cut = data[0] % (size + 1);
        FUZZ_CHECK(scanned(bytes, cut) == reference_scan(bytes, cut));
    }

    std::vector<char> blanked = line;
    listing::blank_non_digits(blanked.data(), blanked.size());
    for (std::size_t p = 0; p < size; ++p) {
        const char was = line[p];
        FUZZ_CHECK(blanked[p] == (is_digit(was) ? was : ' '));
    }
    FUZZ_CHECK(scanned(blanked.empty() ? "" : blanked.data(), size) == expected);
    return 0;
}
