// Names made safe to show, against an independent UTF-8 reader: what is
// shown is valid UTF-8 without C0 or C1 controls or DEL (ASCII only for an
// 8-bit terminal), never longer than the name, cut only between
// characters; a valid character passes as itself; the shown form shows as
// itself again, in the same columns.
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "terminal/display_text.h"

namespace {

using terminal::Charset;

// wcwidth follows the locale, as in the program.
const bool kLocaleSet = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr || true;

// The scalar value of the valid UTF-8 character at text[0..size), with its
// length; 0 length when none starts there.
struct Decoded {
    std::size_t length;
    char32_t code;
};

Decoded decode(const unsigned char* t, std::size_t size)
{
    if (t[0] < 0x80)
        return {1, t[0]};
    std::size_t length = t[0] >= 0xF0 ? 4 : t[0] >= 0xE0 ? 3 : t[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || t[0] > 0xF7 || size < length)
        return {0, 0};
    char32_t code = t[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((t[i] & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (t[i] & 0x3F);
    }
    const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {length, code};
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Marks a name might use to reorder its row: these may show as '?'.
bool may_be_hidden(char32_t c) { return c == 0x061C || (c >= 0x2000 && c <= 0x206F); }

// Checks `out` is safe to send and returns its characters.
std::vector<char32_t> check_safe(const std::string& out, Charset charset)
{
    std::vector<char32_t> codes;
    const auto* t = reinterpret_cast<const unsigned char*>(out.data());
    for (std::size_t at = 0; at < out.size();) {
        const Decoded d = decode(t + at, out.size() - at);
        FUZZ_CHECK(d.length > 0);
        FUZZ_CHECK(!is_control(d.code));
        if (charset == Charset::other_8bit)
            FUZZ_CHECK(d.code < 0x80);
        codes.push_back(d.code);
        at += d.length;
    }
    return codes;
}

std::string safe(const std::string& text, std::size_t out_size, Charset charset)
{
    std::vector<char> out(out_size + 1, '\x55');
    const std::size_t written = terminal::make_safe(text.c_str(), out.data(), out_size, charset);
    if (out_size == 0) {
        FUZZ_CHECK(written == 0);
        FUZZ_CHECK(out[0] == '\x55'); // nothing written where there is no room
        return std::string();
    }
    FUZZ_CHECK(written < out_size);
    FUZZ_CHECK(out[written] == '\0');
    FUZZ_CHECK(std::strlen(out.data()) == written);
    return std::string(out.data(), written);
}

void check_charset(const std::uint8_t* data, std::size_t size, Charset charset)
{
    // Character by character, on the bytes as they are (no terminator).
    std::vector<unsigned char> raw(data, data + size);
    for (std::size_t at = 0; at < size;) {
        const terminal::ShownChar shown = terminal::next_shown_char(
            reinterpret_cast<const char*>(raw.data() + at), size - at, charset);
        FUZZ_CHECK(shown.bytes >= 1 && shown.bytes <= size - at);
        const Decoded d = decode(raw.data() + at, size - at);
        if (d.length == 0) {
            FUZZ_CHECK(shown.bytes == 1 && shown.code == U'?'); // a stray byte, alone
        } else {
            FUZZ_CHECK(shown.bytes == d.length);
            const bool shows_itself = !is_control(d.code) && (charset == Charset::utf8 || d.code < 0x80);
            if (shows_itself && !may_be_hidden(d.code))
                FUZZ_CHECK(shown.code == d.code);
            else
                FUZZ_CHECK(shown.code == d.code ? shows_itself : shown.code == U'?');
        }
        at += shown.bytes;
    }

    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const std::string whole = safe(text, text.size() + 1, charset);
    FUZZ_CHECK(whole.size() <= text.size());
    check_safe(whole, charset);
    FUZZ_CHECK(terminal::text_columns(whole.c_str(), charset) == terminal::text_columns(text.c_str(), charset));
    // Shown again, the shown form stays as it is.
    FUZZ_CHECK(safe(whole, whole.size() + 1, charset) == whole);

    // Text that is already safe is shown unchanged.
    bool is_plain = true;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size() && is_plain;) {
        const Decoded d = decode(t + at, text.size() - at);
        is_plain = d.length > 0 && !is_control(d.code) && !may_be_hidden(d.code) &&
            (charset == Charset::utf8 || d.code < 0x80);
        at += d.length;
    }
    if (is_plain)
        FUZZ_CHECK(whole == text);

    // A smaller buffer keeps a whole-character prefix of the full form.
    const std::size_t room = size > 0 ? data[0] % 40 : 0;
    const std::string cut = safe(text, room, charset);
    FUZZ_CHECK(whole.compare(0, cut.size(), cut) == 0);
    check_safe(cut, charset);
    if (room > 0 && cut.size() < whole.size()) {
        const Decoded next = decode(reinterpret_cast<const unsigned char*>(whole.data()) + cut.size(),
                                    whole.size() - cut.size());
        FUZZ_CHECK(cut.size() + next.length > room - 1); // the next one did not fit
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)kLocaleSet;
    check_charset(data, size, Charset::utf8);
    check_charset(data, size, Charset::other_8bit);
    return 0;
}
