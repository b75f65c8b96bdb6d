// What an unattended run writes: plain lines on standard output, notices in
// the program's style ("zeb: ...") on standard error, names made safe to
// show; and, on a terminal behind standard error only, one progress line
// written over in place and blanked before any other line.
#pragma once

#include <cstddef>

#include "os/limits.h"

namespace driver {

// Reads the locale's character set and whether standard error is a
// terminal; once, after the locale is set.
void lines_start();

void out_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a line could not be written to standard output (said once, on
// standard error): the run then ends as failed.
bool has_out_failed();
void err_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// `text` as it may be shown: control bytes and invalid UTF-8 as '?'.
struct Shown {
    explicit Shown(const char* text);
    const char* c_str() const { return text_; }

private:
    char text_[os::kPathBytes];
};

bool is_out_terminal();
bool shows_progress();
void show_progress(const char* text);
void clear_progress();

// One line of standard input (up to its line feed); false at its end.
bool read_input_line();

} // namespace driver
