// The console's outside world for tests, installed when made: keys from a
// script, an action that may run before a given key is delivered, the
// cursor noted at every key read, output captured, the process end thrown
// with its status.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/console_io.h"

namespace testing_support {

struct ProcessEnded {
    int status;
};

class FakeConsole : public platform::ConsoleIo {
public:
    explicit FakeConsole(std::string script = "") : keys(std::move(script)) { platform::console_install(this); }

    platform::InputSource source() const override { return platform::InputSource::none; }
    int read_key_byte(int) override
    {
        if (next_ >= keys.size()) {
            return platform::kInputEnd;
        }
        if (before_key) {
            before_key(next_);
        }
        cursor_at_key.emplace_back(platform::wherex(), platform::wherey());
        out_at_key.push_back(out.size());
        return static_cast<unsigned char>(keys[next_++]);
    }
    int read_word_byte() override { return read_key_byte(-1); }
    void write_out(const char* bytes, std::size_t count) override { out.append(bytes, count); }
    void write_err(const char* bytes, std::size_t count) override { err.append(bytes, count); }
    int screen_rows() override { return 25; }
    int screen_cols() override { return 80; }
    [[noreturn]] void end_process(int status) override { throw ProcessEnded{status}; }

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
    void restart(std::string next_keys)
    {
        keys = std::move(next_keys);
        next_ = 0;
        out.clear();
        cursor_at_key.clear();
        out_at_key.clear();
    }

    std::string keys;
    std::function<void(std::size_t)> before_key;
    std::vector<std::pair<int, int>> cursor_at_key;
    std::vector<std::size_t> out_at_key; // bytes written before each key read
    std::string out;
    std::string err;

private:
    std::size_t next_ = 0;
};

} // namespace testing_support
