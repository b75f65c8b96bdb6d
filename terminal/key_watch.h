// A key that comes while work runs that reads none (a long search): the
// bytes waiting when the watch starts are held for the reads to come, and
// the first key after them is taken out whole, so that it stops the work
// and reaches no prompt.
#pragma once

#include <cstddef>

namespace terminal {

class ConsoleIo;

class KeyWatch {
public:
    // Holds every byte the input has waiting now. Typed ahead beyond what
    // it holds, the watch cannot tell later keys from earlier ones and
    // takes none.
    void start(ConsoleIo& io);
    // A key has come since start: its bytes (an escape sequence whole) are
    // read and dropped, bytes after it left waiting, and the watch ends.
    bool take_key(ConsoleIo& io);
    void stop() { is_watching_ = false; }

    bool has_held() const { return held_count_ > 0; }
    // The oldest byte held; only when has_held().
    int take_held();
    void reset();

private:
    static constexpr std::size_t kHeldBytes = 1024;

    unsigned char held_[kHeldBytes] = {};
    std::size_t held_first_ = 0;
    std::size_t held_count_ = 0;
    bool is_watching_ = false;
};

} // namespace terminal
