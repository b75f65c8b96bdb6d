// The FID-list input shared by exclusion and recall: a line of up to 80
// characters in which only runs of digits count, each read as its true
// value (a run too long for 64 bits reads as the largest value).
#pragma once

#include <cstddef>
#include <cstdint>

namespace listing {

constexpr int kFidLineMax = 80;

// Blanks every byte of line[0 .. length) that is not a digit.
void blank_non_digits(char* line, std::size_t length);

// Calls take(value) for each run of digits of the line, in line order.
template <typename Take>
void scan_fids(const char* line, std::size_t length, Take take)
{
    constexpr std::int64_t largest = INT64_MAX;
    std::size_t p = 0;
    while (p < length) {
        if (line[p] < '0' || line[p] > '9') {
            ++p;
            continue;
        }
        std::int64_t value = 0;
        for (; p < length && line[p] >= '0' && line[p] <= '9'; ++p) {
            const int digit = line[p] - '0';
            value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
        }
        take(value);
    }
}

// Prints the prompt for files to be `what` ("eXcluded", "Recalled"), reads
// the line with cgets, blanks its non-digits on
// the screen and in the line, and puts the cursor back after the line.
// Returns the line's length; the text is in line (kFidLineMax + 1 bytes).
std::size_t read_fid_line(const char* what, char* line);

} // namespace listing
