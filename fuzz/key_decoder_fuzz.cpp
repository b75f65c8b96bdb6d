// The key decoder against a model that reads each escape sequence whole:
// the same keys come out, each after the same byte, so no key comes from a
// dropped sequence, no key is held back and no byte outside one is lost.
//
// Input: each byte is one byte from the terminal, except 0xFE, which stands
// for "no byte came in time", and 0xFF, which sends the byte after it as is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "terminal/key_decoder.h"

namespace {

constexpr int kTimeout = -1;
constexpr int kEsc = 27;

struct Key {
    int code;
    std::size_t after; // index of the input event that brought it out
    bool operator==(const Key& o) const { return code == o.code && after == o.after; }
};

bool is_param(int b) { return b >= 0x30 && b <= 0x3F; }
bool is_intermediate(int b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(int b) { return b >= 0x40 && b <= 0x7E; }

int cursor_letter(int b)
{
    switch (b) {
    case 'A': return 72;
    case 'B': return 80;
    case 'C': return 77;
    case 'D': return 75;
    case 'H': return 71;
    case 'F': return 79;
    default: return 0;
    }
}

int ss3_letter(int b)
{
    switch (b) {
    case 'P': return 59;
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: return cursor_letter(b);
    }
}

int linux_letter(int b) { return b >= 'A' && b <= 'E' ? 59 + (b - 'A') : 0; }

int tilde_number(long n)
{
    switch (n) {
    case 1: case 7: return 71;
    case 4: case 8: return 79;
    case 2: return 82;
    case 3: return 83;
    case 5: return 73;
    case 6: return 81;
    case 11: case 12: case 13: case 14: case 15: return static_cast<int>(59 + (n - 11));
    case 17: case 18: case 19: case 20: case 21: return static_cast<int>(64 + (n - 17));
    case 23: return 133;
    case 24: return 134;
    default: return 0;
    }
}

// Reads a whole input at once. `ev` ends with a timeout (the end of input).
class Model {
public:
    explicit Model(const std::vector<int>& ev) : ev_(ev) { }

    std::vector<Key> run()
    {
        std::size_t i = 0;
        while (i < ev_.size()) {
            const int e = ev_[i];
            if (e == kTimeout) {
                ++i;
            } else if (e == kEsc) {
                i = sequence(i);
            } else {
                plain(e, i);
                ++i;
            }
        }
        return keys_;
    }

private:
    void plain(int byte, std::size_t at)
    {
        if (byte == 127) {
            keys_.push_back({8, at});
        } else if (byte == 0) {
            extended(3, at, false);
        } else {
            keys_.push_back({byte, at});
        }
    }

    void extended(int scan, std::size_t at, bool is_dropped)
    {
        if (scan == 0 || is_dropped)
            return;
        keys_.push_back({0, at});
        keys_.push_back({scan, at});
    }

    // The sequence from the ESC at `start`; returns where ground resumes.
    std::size_t sequence(std::size_t start)
    {
        std::size_t k = start + 1;
        bool is_meta = false;
        while (ev_[k] == kEsc) { // ESC ESC ...: a modified key, dropped whole
            is_meta = true;
            ++k;
        }
        const int e = ev_[k];
        if (e == kTimeout) {
            if (!is_meta)
                keys_.push_back({kEsc, k});
            return k + 1;
        }
        if (e == '[')
            return csi(k + 1, is_meta);
        if (e == 'O')
            return ss3(k + 1, is_meta);
        return k + 1; // Alt+key: ESC and the byte go together
    }

    std::size_t csi(std::size_t k, bool is_meta)
    {
        if (ev_[k] == '[') { // Linux console F1..F5
            const int e = ev_[k + 1];
            if (e == kTimeout)
                return k + 2;
            if (!is_final(e))
                return k + 1; // the byte is a key of its own
            extended(linux_letter(e), k + 1, is_meta);
            return k + 2;
        }
        const std::size_t first = k;
        bool is_unknown = false;
        while (is_param(ev_[k]) || is_intermediate(ev_[k])) {
            is_unknown = is_unknown || is_intermediate(ev_[k]);
            ++k;
        }
        const int e = ev_[k];
        if (e == kTimeout)
            return k + 1;
        if (!is_final(e))
            return k;
        const std::size_t params = k - first;
        is_unknown = is_unknown || params > 8;
        int scan = 0;
        if (!is_unknown && params == 0) {
            scan = cursor_letter(e);
        } else if (!is_unknown && e == '~') {
            long number = 0;
            bool digits = true;
            for (std::size_t p = first; p < k; ++p) {
                digits = digits && ev_[p] >= '0' && ev_[p] <= '9';
                number = number * 10 + (ev_[p] - '0');
            }
            scan = digits ? tilde_number(number) : 0;
        }
        extended(scan, k, is_meta);
        return k + 1;
    }

    std::size_t ss3(std::size_t k, bool is_meta)
    {
        bool is_unknown = false;
        while (is_param(ev_[k])) {
            is_unknown = true;
            ++k;
        }
        const int e = ev_[k];
        if (e == kTimeout)
            return k + 1;
        if (!is_final(e))
            return k;
        extended(is_unknown ? 0 : ss3_letter(e), k, is_meta);
        return k + 1;
    }

    const std::vector<int>& ev_;
    std::vector<Key> keys_;
};

// One event given as the console's reader gives it: the byte, or the
// timeout, which reaches the decoder only while a sequence waits.
void feed_event(terminal::KeyDecoder& decoder, int event)
{
    if (event != kTimeout)
        decoder.feed(static_cast<unsigned char>(event));
    else if (decoder.is_in_sequence())
        decoder.feed_timeout();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<int> events;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFE) {
            events.push_back(kTimeout);
        } else if (data[i] == 0xFF && i + 1 < size) {
            events.push_back(data[++i]);
        } else {
            events.push_back(data[i]);
        }
    }
    events.push_back(kTimeout); // the input ends: a pending Escape is delivered

    // As the console's reader drives it: every key taken before the next
    // byte, a timeout only while a sequence waits.
    terminal::KeyDecoder decoder;
    std::vector<Key> got;
    for (std::size_t i = 0; i < events.size(); ++i) {
        feed_event(decoder, events[i]);
        if (events[i] == kTimeout)
            FUZZ_CHECK(!decoder.is_in_sequence());
        while (decoder.has_key())
            got.push_back({decoder.take_key(), i});
    }
    FUZZ_CHECK(!decoder.is_in_sequence());

    const std::vector<Key> expected = Model(events).run();
    FUZZ_CHECK(got == expected);

    // Extended keys come as a 0 and a known scan code, never apart.
    for (std::size_t k = 0; k < got.size(); ++k) {
        FUZZ_CHECK(got[k].code >= 0 && got[k].code <= 255);
        if (got[k].code == 0) {
            FUZZ_CHECK(k + 1 < got.size() && got[k + 1].code != 0);
            ++k;
        }
    }

    // A reset in the middle forgets what was pending: the decoder then reads
    // the rest as a fresh one would.
    if (size > 1) {
        const std::size_t half = events.size() / 2;
        terminal::KeyDecoder a;
        for (std::size_t i = 0; i < half; ++i) {
            feed_event(a, events[i]);
            while (a.has_key())
                a.take_key();
        }
        a.reset();
        terminal::KeyDecoder b;
        for (std::size_t i = half; i < events.size(); ++i) {
            feed_event(a, events[i]);
            feed_event(b, events[i]);
            while (a.has_key() || b.has_key()) {
                FUZZ_CHECK(a.has_key() && b.has_key());
                FUZZ_CHECK(a.take_key() == b.take_key());
            }
        }
    }
    return 0;
}
