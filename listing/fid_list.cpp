#include "listing/fid_list.h"

#include <cstring>

#include "terminal/console.h"

namespace listing {

void blank_non_digits(char* line, std::size_t length)
{
    for (std::size_t p = 0; p < length; ++p)
        if (line[p] < '0' || line[p] > '9')
            line[p] = ' ';
}

std::size_t read_fid_line(const char* what, char* line)
{
    terminal::cprintf("\nEnter identifiers (FIDs, see above) of files to be %s:\n", what);
    char buffer[kFidLineMax + 3];
    buffer[0] = kFidLineMax + 1;
    terminal::cgets(buffer);
    const std::size_t length = static_cast<unsigned char>(buffer[1]);
    std::memcpy(line, buffer + 2, length);
    line[length] = '\0';

    // Each blank lands where its character stands, also when the line
    // wrapped on a narrow screen or its 80th character scrolled the screen.
    const int end_col = terminal::wherex();
    const int end_row = terminal::wherey();
    for (std::size_t p = 0; p < length; ++p) {
        if (line[p] < '0' || line[p] > '9')
            terminal::blank_typed(p);
    }
    blank_non_digits(line, length);
    terminal::gotoxy(end_col, end_row);
    return length;
}

} // namespace listing
