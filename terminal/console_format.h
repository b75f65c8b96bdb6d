// Formatted output of the console. "\n" goes out as CR LF; %s arguments are
// shown with control bytes and invalid UTF-8 as '?', and field widths pad
// by display columns, never cutting.
//
// Conversions, each as the program writes it:
//   %d %-d %2d %3d           int
//   %ld %-ld %3ld %5ld %6ld %7ld   long
//   %c                       one character of the format's own kind
//   %s %-12s %-25s           text
//   %%                       a percent sign
// In general: '%', an optional '-' (left-justified), an optional width not
// beginning with 0, then d, ld, c or s. Anything else is shown as written
// and takes no argument.
#pragma once

namespace terminal {

void cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line on standard error, beginning with a line break.
// (error_line writes both line breaks itself; the format holds the text.)
void error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace terminal
