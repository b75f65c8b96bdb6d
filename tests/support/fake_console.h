// A console outside world for tests: keys from a script, output captured,
// the process end turned into an exception carrying the status.
#pragma once

#include <string>

#include "platform/console_io.h"

namespace testing_support {

struct ProcessEnded {
    int status;
};

class FakeConsole : public platform::ConsoleIo {
public:
    explicit FakeConsole(std::string keys = "", platform::InputSource source = platform::InputSource::none)
        : keys_(std::move(keys)), source_(source)
    {
        platform::console_install(this);
    }

    platform::InputSource source() const override { return source_; }
    int read_key_byte(int) override
    {
        if (next_ >= keys_.size())
            return platform::kInputEnd;
        return static_cast<unsigned char>(keys_[next_++]);
    }
    int read_word_byte() override { return read_key_byte(-1); }
    void write_out(const char* bytes, std::size_t count) override { out.append(bytes, count); }
    void write_err(const char* bytes, std::size_t count) override { err.append(bytes, count); }
    int screen_rows() override { return 25; }
    int screen_cols() override { return 80; }
    [[noreturn]] void end_process(int status) override { throw ProcessEnded{status}; }

    std::string out;
    std::string err;

private:
    std::string keys_;
    platform::InputSource source_;
    std::size_t next_ = 0;
};

} // namespace testing_support
