// The real ConsoleIo over os/tty: the input source, the program's mode on the
// terminal of standard input, reads with the escape timeout, writes, the
// line end the output's terminal wants, and the screen size.

#include "terminal/terminal.h"

#include <clocale>
#include <csignal>
#include <cstdlib>

#include "os/signals.h"
#include "os/tty.h"
#include "terminal/console_io.h"
#include "terminal/display_text.h"

namespace terminal {

namespace {

volatile std::sig_atomic_t is_size_stale = 1;

// The one buffered reader of standard input, so bytes read ahead for one
// read stay for the next.
class ByteReader {
public:
    void attach(int fd) { fd_ = fd; }

    int next(int timeout_ms)
    {
        if (at_ < length_) {
            return buffer_[at_++];
        }
        if (has_ended_ || fd_ < 0) {
            return kInputEnd;
        }
        long got = os::read_within(fd_, buffer_, sizeof buffer_, timeout_ms);
        if (got == os::kReadTimedOut) {
            return kTimedOut;
        }
        if (got == 0) {
            has_ended_ = true; // end of file, or the terminal hung up
            return kInputEnd;
        }
        length_ = static_cast<std::size_t>(got);
        at_ = 0;
        return buffer_[at_++];
    }

private:
    int fd_ = -1;
    unsigned char buffer_[512] = {};
    std::size_t length_ = 0;
    std::size_t at_ = 0;
    bool has_ended_ = false;
};

class TerminalIo final : public ConsoleIo {
public:
    void start(InputSource source, Charset charset, bool is_err_on_screen)
    {
        source_ = source;
        charset_ = charset;
        is_err_on_screen_ = is_err_on_screen;
        is_out_terminal_ = os::is_tty(os::kStdoutFd);
        // With OPOST and ONLCR the terminal sends CR LF for each LF, so the
        // console's CR LF would arrive as CR CR LF.
        adds_cr_ = is_out_terminal_ && os::is_lf_sent_as_crlf(os::kStdoutFd);
        input_.attach(os::kStdinFd);
    }

    InputSource source() const override { return source_; }
    int read_key_byte(int timeout_ms) override { return input_.next(timeout_ms); }
    void write_out(const char* bytes, std::size_t count) override { os::write_all(os::kStdoutFd, bytes, count); }
    void write_err(const char* bytes, std::size_t count) override { os::write_all(os::kStderrFd, bytes, count); }
    int screen_rows() override
    {
        refresh_size();
        return rows_;
    }
    int screen_cols() override
    {
        refresh_size();
        return cols_;
    }
    [[noreturn]] void end_process(int status) override
    {
        os::tty_restore();
        std::exit(status);
    }
    Charset charset() const override { return charset_; }
    bool is_err_on_screen() const override { return is_err_on_screen_; }
    bool is_out_terminal() const override { return is_out_terminal_; }
    bool adds_cr_before_lf() const override { return adds_cr_; }

private:
    // 25 rows and 80 columns where the terminal does not tell, or there is
    // no terminal.
    void refresh_size()
    {
        if (!is_size_stale) {
            return;
        }
        is_size_stale = 0;
        os::TtySize size = os::tty_size(os::kStdoutFd);
        rows_ = size.rows > 0 ? size.rows : 25;
        cols_ = size.cols > 0 ? size.cols : 80;
    }

    InputSource source_ = InputSource::stream;
    Charset charset_ = Charset::utf8;
    bool is_err_on_screen_ = false;
    bool is_out_terminal_ = false;
    bool adds_cr_ = false;
    ByteReader input_;
    int rows_ = 25;
    int cols_ = 80;
};

TerminalIo terminal_io;

// A stream leaves every terminal as it is: a script typed in a terminal
// reads its keys from the script, and Ctrl-C stops it as any pipeline.
InputSource choose_source()
{
    return os::is_tty(os::kStdinFd) ? InputSource::terminal : InputSource::stream;
}

// The screen size is read again at its next use (SIGWINCH).
void note_resize() { is_size_stale = 1; }

// A line break when the cursor is not in column 1, so that the shell's
// prompt starts a line of its own; in a plain log the row held, ended.
void write_final_line_break()
{
    std::size_t length = 0;
    const char* bytes = final_output(&length);
    os::write_all(os::kStdoutFd, bytes, length);
}

void at_exit()
{
    write_final_line_break();
    os::tty_restore();
}

} // namespace

void console_start()
{
    std::setlocale(LC_CTYPE, "");
    Charset charset = charset_for_codeset(os::locale_codeset());
    InputSource source = choose_source();
    bool has_terminal = source == InputSource::terminal && os::tty_take(os::kStdinFd);
    terminal_io.start(source, charset, os::is_same_tty(os::kStdoutFd, os::kStderrFd));
    console_install(&terminal_io);
    os::install_signal_handlers({os::tty_restore, write_final_line_break, os::tty_release_for_stop,
                                 os::tty_reapply, note_resize});
    std::atexit(at_exit);
    if (has_terminal) {
        os::tty_enter();
    }
}

void unattended_start()
{
    std::setlocale(LC_CTYPE, "");
    os::install_signal_handlers({nullptr, nullptr, nullptr, nullptr, nullptr});
}

} // namespace terminal
