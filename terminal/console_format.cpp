/*
 * Turns a printf-like format into text on the console or on standard error. Both entry points hand
 * their arguments to one loop, which shows plain runs as they stand and parses each '%' into a
 * small record that decides which argument is fetched and how it is padded. The output goes
 * through the console core's buffer and is written out when the call ends.
 */
#include "terminal/console_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "terminal/console_io.h"

namespace terminal {

namespace {

using core::console;

constexpr int kMaxFieldWidth = 400;

struct Conversion {
    bool is_left;
    int width;
    bool is_long;
    char type;
};

const char* parse_width(const char* p, int& width)
{
    width = 0;
    while (*p >= '0' && *p <= '9') {
        // Further digits are still consumed but no longer counted, which keeps the int from
        // overflowing: 5000 gives 500, and no width exceeds 3999.
        if (width < kMaxFieldWidth) {
            width = width * 10 + (*p - '0');
        }
        ++p;
    }
    return p;
}

// The conversion behind a '%' at `p`; type '\0' when it is not one of ours.
const char* parse_conversion(const char* p, Conversion& conv)
{
    conv = Conversion{};
    if (*p == '-') {
        conv.is_left = true;
        ++p;
    }
    if (*p == '0') {
        return p; // a flag nobody uses
    }
    p = parse_width(p, conv.width);
    if (*p == 'l') {
        conv.is_long = true;
        ++p;
    }
    // An 'l' is accepted before 'd' alone: "%ls" leaves the type '\0', so "%l" is shown as written
    // and the 's' follows as plain text.
    if (*p == 'd' || (!conv.is_long && (*p == 'c' || *p == 's'))) {
        conv.type = *p++;
    }
    return p;
}

// `size` counts bytes and `columns` screen columns; they differ for UTF-8 text, and the padding
// must go by columns.
void show_field(const char* text, std::size_t size, int columns, const Conversion& conv, bool is_literal)
{
    int blanks = pad_columns(conv.width, columns);
    if (!conv.is_left) {
        core::show_blanks(blanks);
    }
    core::show_text(text, size, is_literal);
    if (conv.is_left) {
        core::show_blanks(blanks);
    }
}

void show_number(const Conversion& conv, long value)
{
    // A 64-bit long needs at most 20 characters and the terminator.
    char digits[24];
    int length = std::snprintf(digits, sizeof digits, "%ld", value);
    show_field(digits, static_cast<std::size_t>(length), length, conv, true);
}

// Shows the conversion that begins at `start` (a '%'); returns where the
// format goes on.
const char* show_conversion(const char* start, va_list& args)
{
    if (start[1] == '%') {
        core::show_text("%", 1, true);
        return start + 2;
    }
    Conversion conv;
    const char* p = parse_conversion(start + 1, conv);
    switch (conv.type) {
    case 'd':
        show_number(conv, conv.is_long ? va_arg(args, long) : va_arg(args, int));
        break;
    case 'c': {
        char byte = static_cast<char>(va_arg(args, int));
        show_field(&byte, 1, 1, conv, true);
        break;
    }
    case 's': {
        const char* text = va_arg(args, const char*);
        text = text != nullptr ? text : "(null)";
        show_field(text, std::strlen(text), text_columns(text, console.charset), conv, false);
        break;
    }
    default:
        core::show_text(start, static_cast<std::size_t>(p - start), true);
        break;
    }
    return p;
}

// The list is passed by reference, so an argument fetched for one conversion is gone for the next.
void show_formatted(const char* format, va_list& args)
{
    const char* p = format;
    while (*p != '\0') {
        const char* run = p;
        while (*p != '\0' && *p != '%') {
            ++p;
        }
        core::show_text(run, static_cast<std::size_t>(p - run), true);
        if (*p == '%') {
            p = show_conversion(p, args);
        }
    }
}

} // namespace

void cprintf(const char* format, ...)
{
    core::sync_size();
    va_list args;
    va_start(args, format);
    show_formatted(format, args);
    va_end(args);
    core::flush_out();
}

void error_line(const char* format, ...)
{
    // Output is switched to standard error here and back in end_error_line, so the text must stand
    // between the two calls.
    core::begin_error_line();
    va_list args;
    va_start(args, format);
    show_formatted(format, args);
    va_end(args);
    core::end_error_line();
}

} // namespace terminal
