/*
 * Clears the screen and prints a framed title in three lines: frame_line builds the top and bottom
 * edges, and the title line between them has its padding typed out.
 */
#include "driver/banner.h"

#include <string>

#include "terminal/console.h"

namespace driver {

namespace {

// Columns, not bytes: the title's text between its two bars must be just as wide.
constexpr int kInterior = 61;

std::string frame_line(int left, int fill, int right)
{
    std::string line = "     ";
    line += terminal::cp437_glyph(left);
    for (int col = 0; col < kInterior; ++col)
        line += terminal::cp437_glyph(fill);
    line += terminal::cp437_glyph(right);
    return line;
}

} // namespace

void greetings()
{
    terminal::clrscr();
    for (int row = 0; row < 16; ++row)
        terminal::cprintf("\n");
    const std::string vertical = terminal::cp437_glyph(186);
    terminal::cprintf("%s\n", frame_line(201, 205, 187).c_str());
    terminal::cprintf("     %s         ZEB.EXE - Zebrovant V 1.1                           %s\n", vertical.c_str(),
                      vertical.c_str());
    terminal::cprintf("%s\n", frame_line(200, 205, 188).c_str());
}

} // namespace driver
