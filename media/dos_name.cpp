#include "media/dos_name.h"

#include <cstdio>
#include <cstring>

#include "media/fat_name.h"

namespace media {

namespace {

constexpr int kBaseMax = 8;
constexpr int kExtMax = 3;
constexpr char kShortPunctuation[] = "!#$%&()-@^_`{}~";

// The short-name form of one character (a UTF-8 sequence counts as one):
// itself in upper case, '_' when it has none, 0 when it is dropped.
char short_form(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(kShortPunctuation, c) != nullptr)
        return static_cast<char>(c);
    if (c == ' ' || c == '.')
        return 0;
    return '_';
}

// [from, to) of `name` in short form, at most `max` characters, into `out`;
// true when nothing was replaced, dropped or cut.
bool short_part(const char* from, const char* to, int max, char* out)
{
    bool is_faithful = true;
    int length = 0;
    for (const char* p = from; p < to; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c & 0xC0) == 0x80)
            continue; // a UTF-8 sequence's continuation: its lead stood for it
        const char form = short_form(c);
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
        is_faithful = is_faithful && form == upper; // a change of case alone needs no tail
        if (form == 0)
            continue;
        if (length == max) {
            is_faithful = false;
            continue;
        }
        out[length++] = form;
    }
    out[length] = '\0';
    return is_faithful;
}

void join(const char* base, const char* ext, char (&out)[kDosNameBytes])
{
    std::snprintf(out, sizeof out, ext[0] != '\0' ? "%s.%s" : "%s", base, ext);
}

} // namespace

bool dos_name(const char* name, const NameTaken& taken, char (&out)[kDosNameBytes])
{
    const char* end = name + std::strlen(name);
    const char* dot = std::strrchr(name, '.');
    if (dot == name)
        dot = nullptr; // a leading dot starts no extension
    char base[kBaseMax + 1];
    char ext[kExtMax + 1] = "";
    bool is_faithful = short_part(name, dot != nullptr ? dot : end, kBaseMax, base);
    if (dot != nullptr)
        is_faithful = short_part(dot + 1, end, kExtMax, ext) && is_faithful;
    if (base[0] == '\0') {
        std::memcpy(base, "_", 2);
        is_faithful = false;
    }
    join(base, ext, out);
    if (is_faithful && !taken.is_taken(out))
        return true;
    for (unsigned tail = 1; tail <= 999999; ++tail) {
        char tail_text[8];
        const int tail_length = std::snprintf(tail_text, sizeof tail_text, "~%u", tail);
        const std::size_t kept = std::strlen(base) < static_cast<std::size_t>(kBaseMax - tail_length)
                                     ? std::strlen(base)
                                     : static_cast<std::size_t>(kBaseMax - tail_length);
        char tailed[kBaseMax + 1];
        std::snprintf(tailed, sizeof tailed, "%.*s%s", static_cast<int>(kept), base, tail_text);
        join(tailed, ext, out);
        if (!taken.is_taken(out))
            return true;
    }
    return false;
}

namespace {

// Taken on the medium or given by the call already.
class TakenOrGiven final : public NameTaken {
public:
    TakenOrGiven(const NameTaken& on_medium, const CallDosNames& call) : on_medium_(on_medium), call_(call) {}
    bool is_taken(const char* dos_name) const override
    {
        return call_.is_given(dos_name) || on_medium_.is_taken(dos_name);
    }

private:
    const NameTaken& on_medium_;
    const CallDosNames& call_;
};

} // namespace

bool CallDosNames::is_given(const char* dos_name) const
{
    for (int k = 0; k < count_; ++k) {
        if (fat_names_equal(names_[k], dos_name))
            return true;
    }
    return false;
}

bool CallDosNames::give(const char* name, const NameTaken& on_medium, char (&out)[kDosNameBytes])
{
    if (count_ == kMaxCallDosNames || !dos_name(name, TakenOrGiven(on_medium, *this), out))
        return false;
    std::memcpy(names_[count_++], out, sizeof out);
    return true;
}

} // namespace media
