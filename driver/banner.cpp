#include "driver/banner.h"

#include <string>

#include "platform/console.h"

namespace driver {

namespace {

constexpr int kInterior = 61;

std::string frame_line(int left, int fill, int right)
{
    std::string line = "     ";
    line += platform::cp437_glyph(left);
    for (int col = 0; col < kInterior; ++col)
        line += platform::cp437_glyph(fill);
    line += platform::cp437_glyph(right);
    return line;
}

} // namespace

void greetings()
{
    platform::clrscr();
    for (int row = 0; row < 16; ++row)
        platform::cprintf("\n");
    const std::string vertical = platform::cp437_glyph(186);
    platform::cprintf("%s\n", frame_line(201, 205, 187).c_str());
    platform::cprintf("     %s         ZEB.EXE - Zebrovant V 1.1                           %s\n", vertical.c_str(),
                      vertical.c_str());
    platform::cprintf("%s\n", frame_line(200, 205, 188).c_str());
}

} // namespace driver
