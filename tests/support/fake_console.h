// The console's outside world for tests, installed when made: literal key
// bytes in (a pause among them stands for a wait longer than the escape
// timeout), an action that may run before a given key is delivered, the
// cursor noted at every key read, every byte out kept, the process end
// thrown with its status.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "terminal/console.h"
#include "terminal/console_io.h"

namespace testing_support {

struct ProcessEnded {
    int status;
};

class FakeConsole : public terminal::ConsoleIo {
public:
    explicit FakeConsole(const std::string& script = "")
    {
        type(script);
        terminal::console_install(this);
    }
    ~FakeConsole() override { terminal::console_install(nullptr); }
    FakeConsole(const FakeConsole&) = delete;
    FakeConsole& operator=(const FakeConsole&) = delete;

    // Settings read at console_install: install again after changing them.
    terminal::InputSource source_kind = terminal::InputSource::stream;
    terminal::Charset shown_charset = terminal::Charset::utf8;
    bool is_err_shared = false;
    bool is_out_tty = true;
    bool adds_cr = false; // the terminal turns LF into CR LF itself
    // Read at every call.
    int rows = 25;
    int cols = 80;

    void type(const std::string& bytes)
    {
        for (char c : bytes) {
            keys.push_back(static_cast<unsigned char>(c));
        }
    }
    void pause() { keys.push_back(terminal::kTimedOut); }
    // New keys, and the output and the notes kept so far forgotten.
    void restart(const std::string& next_keys)
    {
        keys.clear();
        delivered_ = 0;
        type(next_keys);
        out.clear();
        cursor_at_key.clear();
        out_at_key.clear();
    }
    // The output with each CR LF read as one line break.
    std::string text() const
    {
        std::string t;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
                continue;
            }
            t += out[i];
        }
        return t;
    }

    terminal::InputSource source() const override { return source_kind; }
    int read_key_byte(int timeout_ms) override
    {
        timeouts_asked.push_back(timeout_ms);
        while (!keys.empty() && keys.front() == terminal::kTimedOut && timeout_ms < 0) {
            keys.pop_front(); // an untimed read waits through a pause
        }
        if (keys.empty()) {
            ++reads_at_end;
            return terminal::kInputEnd;
        }
        const int byte = keys.front();
        if (byte != terminal::kTimedOut) {
            if (before_key) {
                before_key(delivered_);
            }
            cursor_at_key.emplace_back(terminal::wherex(), terminal::wherey());
            out_at_key.push_back(out.size());
            ++delivered_;
        }
        keys.pop_front();
        return byte;
    }
    void write_out(const char* bytes, std::size_t count) override { out.append(bytes, count); }
    void write_err(const char* bytes, std::size_t count) override { err.append(bytes, count); }
    int screen_rows() override { return rows; }
    int screen_cols() override { return cols; }
    [[noreturn]] void end_process(int status) override { throw ProcessEnded{status}; }
    terminal::Charset charset() const override { return shown_charset; }
    bool is_err_on_screen() const override { return is_err_shared; }
    bool is_out_terminal() const override { return is_out_tty; }
    bool adds_cr_before_lf() const override { return adds_cr; }

    std::deque<int> keys;
    // Runs before key number k (0-based) is delivered.
    std::function<void(std::size_t)> before_key;
    std::vector<std::pair<int, int>> cursor_at_key;
    std::vector<std::size_t> out_at_key; // bytes written before each key read
    std::vector<int> timeouts_asked;
    int reads_at_end = 0;
    std::string out;
    std::string err;

private:
    std::size_t delivered_ = 0;
};

} // namespace testing_support
