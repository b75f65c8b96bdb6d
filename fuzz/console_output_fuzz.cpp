// The console's formatted output and its cursor model on screens of 2
// columns and more: whatever is printed, resized, moved or cleared, the
// terminal gets only the allowed bytes, a name printed with %s never sends
// a control byte, the cursor stays on the screen, and a transient
// indicator leaves it where it stood.
//
// Input: one operation per byte, its arguments in the bytes after it.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/input_bytes.h"
#include "fuzz/sent_bytes.h"
#include "terminal/console.h"
#include "terminal/console_io.h"

namespace {

using terminal::ConsoleIo;
using terminal::InputSource;

class ScreenIo final : public ConsoleIo {
public:
    InputSource source() const override { return InputSource::stream; }
    int read_key_byte(int) override { return terminal::kInputEnd; }
    void write_out(const char* bytes, std::size_t count) override { out.append(bytes, count); }
    void write_err(const char* bytes, std::size_t count) override { out.append(bytes, count); }
    int screen_rows() override { return rows; }
    int screen_cols() override { return cols; }
    [[noreturn]] void end_process(int) override { throw 0; }
    bool is_err_on_screen() const override { return true; }

    std::string out;
    int rows = 25;
    int cols = 80;
};

void check_on_screen(const ScreenIo& io)
{
    const int width = io.cols < terminal::kScreenColumns ? io.cols : terminal::kScreenColumns;
    FUZZ_CHECK(terminal::wherex() >= 1 && terminal::wherex() <= width);
    FUZZ_CHECK(terminal::wherey() >= 1 && terminal::wherey() <= io.rows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::InputBytes in(data, size);
    ScreenIo io;
    terminal::console_install(&io);
    while (!in.empty()) {
        const std::size_t before = io.out.size();
        switch (in.next() % 10) {
        case 0:
            io.rows = 1 + in.next() % 60;
            io.cols = 2 + in.next() % 130;
            break;
        case 1: {
            const std::string name = in.text(200);
            terminal::cprintf("%s", name.c_str());
            fuzz::check_name_sent(io.out.substr(before));
            break;
        }
        case 2: {
            const std::string name = in.text(40);
            terminal::cprintf("%-12s %-25s|", name.c_str(), name.c_str());
            fuzz::check_name_sent(io.out.substr(before));
            break;
        }
        case 3: {
            unsigned long bits = 0;
            for (int i = 0; i < 4; ++i)
                bits = bits << 8 | static_cast<unsigned long>(in.next());
            const long value = static_cast<long>(bits) - 0x7fffffffL;
            terminal::cprintf("%7ld %-ld %3d %c\n", value, value, static_cast<int>(value % 1000), 'x');
            break;
        }
        case 4: {
            // Outside text as a format, safe only without a '%': literal
            // bytes through the formatter's own path; else a lone "%%".
            const std::string format = in.text(30);
            const char* literal = format.find('%') == std::string::npos ? format.c_str() : "%%";
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat-security"
#endif
            terminal::cprintf(literal);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
            break;
        }
        case 5:
            terminal::putch(in.next());
            break;
        case 6:
            terminal::gotoxy(in.next() % 90 - 2, in.next() % 70 - 2);
            break;
        case 7:
            terminal::clrscr();
            break;
        case 8: {
            const std::string text = in.text(30);
            const int col = terminal::wherex();
            const int row = terminal::wherey();
            terminal::show_transient(text.c_str());
            FUZZ_CHECK(terminal::wherex() == col && terminal::wherey() == row);
            if (in.next() % 2 == 0) {
                terminal::clear_transient();
                FUZZ_CHECK(terminal::wherex() == col && terminal::wherey() == row);
            }
            break;
        }
        default: {
            const std::string text = in.text(60);
            terminal::error_line("%s", text.c_str());
            break;
        }
        }
        check_on_screen(io);
    }
    terminal::console_install(nullptr);
    fuzz::check_sent(io.out);
    return 0;
}
