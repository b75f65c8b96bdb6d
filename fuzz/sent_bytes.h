// What the console may send a terminal: text, UTF-8, CR, LF, backspace,
// bell, the index (ESC D, a row down) and whole control sequences (ESC '[',
// digits and ';', a final letter).
#pragma once

#include <string>

#include "fuzz/fuzz_check.h"

namespace fuzz {

inline void check_sent(const std::string& out)
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x20 && c != 0x7f)
            continue;
        if (c == '\r' || c == '\n' || c == '\b' || c == '\a')
            continue;
        FUZZ_CHECK(c == 0x1b);
        FUZZ_CHECK(i + 1 < out.size() && (out[i + 1] == '[' || out[i + 1] == 'D'));
        if (out[i + 1] == 'D') {
            ++i;
            continue;
        }
        std::size_t j = i + 2;
        while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';'))
            ++j;
        FUZZ_CHECK(j < out.size() && out[j] >= 0x40 && out[j] <= 0x7e);
        i = j;
    }
}

// A name shown through %s: no control byte but the line breaks of a wrap,
// no escape, no C1 control in its UTF-8.
inline void check_name_sent(const std::string& out)
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        FUZZ_CHECK(c >= 0x20 || c == '\r' || c == '\n');
        FUZZ_CHECK(c != 0x7f);
        if (c == 0xc2 && i + 1 < out.size()) {
            const unsigned char next = static_cast<unsigned char>(out[i + 1]);
            FUZZ_CHECK(next < 0x80 || next > 0x9f);
        }
    }
}

} // namespace fuzz
