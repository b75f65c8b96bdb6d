#include "driver/unattended_lines.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os/file_io.h"
#include "os/tty.h"
#include "terminal/display_text.h"

namespace driver {

namespace {

terminal::Charset charset = terminal::Charset::utf8;
bool is_err_terminal = false;
bool is_out_tty = false;
std::size_t progress_length = 0; // columns the progress line stands in, 0: none
int out_error = 0;               // the first write to standard output that failed

// A line holds at most two paths and some words.
constexpr std::size_t kLineBytes = 2 * os::kPathBytes + 512;

void write_line(int fd, const char* format, va_list args)
{
    clear_progress();
    char line[kLineBytes];
    const int length = std::vsnprintf(line, sizeof line - 1, format, args);
    if (length < 0)
        return;
    std::size_t count = static_cast<std::size_t>(length) < sizeof line - 1 ? static_cast<std::size_t>(length)
                                                                           : sizeof line - 2;
    line[count++] = '\n';
    if (fd != os::kStdoutFd) {
        os::write_all(fd, line, count);
        return;
    }
    // A plan or a summary cut short on a full disk is an error, said once.
    const int error = out_error == 0 ? os::write_full(fd, line, count) : 0;
    if (error != 0) {
        out_error = error;
        err_line("zeb: cannot write to standard output: %s", std::strerror(error));
    }
}

void write_blanks(std::size_t count)
{
    static const char kBlanks[] = "                                ";
    for (std::size_t left = count; left > 0;) {
        const std::size_t part = left < sizeof kBlanks - 1 ? left : sizeof kBlanks - 1;
        os::write_all(os::kStderrFd, kBlanks, part);
        left -= part;
    }
}

} // namespace

void lines_start()
{
    charset = terminal::charset_for_codeset(os::locale_codeset());
    is_err_terminal = os::is_tty(os::kStderrFd);
    is_out_tty = os::is_tty(os::kStdoutFd);
    progress_length = 0;
    out_error = 0;
}

bool has_out_failed() { return out_error != 0; }

void out_line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_line(os::kStdoutFd, format, args);
    va_end(args);
}

void err_line(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_line(os::kStderrFd, format, args);
    va_end(args);
}

Shown::Shown(const char* text) { terminal::make_safe(text, text_, sizeof text_, charset); }

bool is_out_terminal() { return is_out_tty; }

bool shows_progress() { return is_err_terminal; }

// Written over the last one from column 1; what is longer of the last is
// blanked, so the terminal never needs an erasing sequence.
void show_progress(const char* text)
{
    if (!is_err_terminal)
        return;
    const std::size_t length = std::strlen(text);
    os::write_all(os::kStderrFd, "\r", 1);
    os::write_all(os::kStderrFd, text, length);
    if (progress_length > length) {
        write_blanks(progress_length - length);
        os::write_all(os::kStderrFd, "\r", 1);
        os::write_all(os::kStderrFd, text, length);
    }
    progress_length = length;
}

void clear_progress()
{
    if (progress_length == 0)
        return;
    os::write_all(os::kStderrFd, "\r", 1);
    write_blanks(progress_length);
    os::write_all(os::kStderrFd, "\r", 1);
    progress_length = 0;
}

bool read_input_line()
{
    unsigned char byte = 0;
    for (;;) {
        if (os::read_within(os::kStdinFd, &byte, 1, -1) <= 0)
            return false;
        if (byte == '\n')
            return true;
    }
}

} // namespace driver
