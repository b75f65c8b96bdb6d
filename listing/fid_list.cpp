#include "listing/fid_list.h"

#include <cstring>

#include "platform/console.h"

namespace listing {

void blank_non_digits(char* line, std::size_t length)
{
    for (std::size_t p = 0; p < length; ++p)
        if (line[p] < '0' || line[p] > '9')
            line[p] = ' ';
}

std::size_t read_fid_line(const char* what, char* line)
{
    platform::cprintf("\nEnter identifiers (FIDs, see above) of files to be %s:\n", what);
    const platform::ScreenSpot line_start = platform::note_cursor();

    char buffer[kFidLineMax + 3];
    buffer[0] = kFidLineMax + 1;
    platform::cgets(buffer);
    const std::size_t length = static_cast<unsigned char>(buffer[1]);
    std::memcpy(line, buffer + 2, length);
    line[length] = '\0';

    // The 80th character may have scrolled the screen: the blanks follow
    // the line to the row where it now stands.
    const platform::ScreenSpot line_end = platform::note_cursor();
    for (std::size_t p = 0; p < length; ++p) {
        if (line[p] >= '0' && line[p] <= '9')
            continue;
        platform::goto_spot({static_cast<int>(p) + 1, line_start.row, line_start.scrolls});
        platform::putch(' ');
    }
    blank_non_digits(line, length);
    platform::gotoxy(line_end.col, line_end.row);
    return length;
}

} // namespace listing
