#include "terminal/key_watch.h"

#include "terminal/console_io.h"
#include "terminal/key_decoder.h"

namespace terminal {

namespace {

// A byte that has come already: the read waits for none.
int waiting_byte(ConsoleIo& io) { return io.read_key_byte(0); }

} // namespace

void KeyWatch::start(ConsoleIo& io)
{
    is_watching_ = true;
    while (held_count_ < kHeldBytes) {
        const int byte = waiting_byte(io);
        if (byte < 0)
            return;
        held_[(held_first_ + held_count_++) % kHeldBytes] = static_cast<unsigned char>(byte);
    }
    is_watching_ = false;
}

bool KeyWatch::take_key(ConsoleIo& io)
{
    if (!is_watching_)
        return false;
    int byte = waiting_byte(io);
    if (byte < 0)
        return false;
    // A terminal sends a key's sequence in one write: what has come of it
    // is all of it.
    KeyDecoder decoder;
    decoder.feed(static_cast<unsigned char>(byte));
    while (decoder.is_in_sequence() && (byte = waiting_byte(io)) >= 0)
        decoder.feed(static_cast<unsigned char>(byte));
    is_watching_ = false;
    return true;
}

int KeyWatch::take_held()
{
    const int byte = held_[held_first_];
    held_first_ = (held_first_ + 1) % kHeldBytes;
    --held_count_;
    return byte;
}

void KeyWatch::reset()
{
    held_first_ = 0;
    held_count_ = 0;
    is_watching_ = false;
}

} // namespace terminal
