// The wildcard match against a dynamic-programming matcher, and a bound on
// its time: a pattern of many stars against a long name must never take
// the exponential backtrack.
//
// Input: one flag byte, then the pattern, a 0 byte, and the name. With the
// flag's low bit set, pattern and name are each repeated to a long text
// (lengths from the flag's other bits), as a hostile word and file name.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "os/paths.h"

namespace {

// Whether name matches pattern: '*' any run, '?' any one byte, every
// other byte itself. match[j]: the pattern so far matches name[0..j).
bool reference_match(const std::string& pattern, const std::string& name)
{
    std::vector<char> match(name.size() + 1, 0);
    match[0] = 1;
    for (char p : pattern) {
        std::vector<char> next(name.size() + 1, 0);
        if (p == '*') {
            char any = 0;
            for (std::size_t j = 0; j <= name.size(); ++j) {
                any = any || match[j];
                next[j] = any;
            }
        } else {
            for (std::size_t j = 1; j <= name.size(); ++j)
                next[j] = match[j - 1] && (p == '?' || p == name[j - 1]);
        }
        match.swap(next);
    }
    return match[name.size()] != 0;
}

std::string repeated(const std::string& piece, std::size_t length)
{
    if (piece.empty())
        return piece;
    std::string text;
    while (text.size() < length)
        text += piece;
    text.resize(length);
    return text;
}

// Far above what a pattern and a name of the lengths built here take with
// a bounded backtrack (a few milliseconds even with sanitizers), and far
// below what an exponential one takes.
constexpr std::chrono::milliseconds kTimeBound{1000};

void check(const std::string& pattern, const std::string& name)
{
    const auto start = std::chrono::steady_clock::now();
    const bool got = os::wildcard_match(pattern.c_str(), name.c_str());
    const auto took = std::chrono::steady_clock::now() - start;
    if (took > kTimeBound)
        std::fprintf(stderr, "pattern of %zu bytes, name of %zu bytes: %lld ms\n", pattern.size(), name.size(),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    FUZZ_CHECK(took <= kTimeBound);
    FUZZ_CHECK(got == reference_match(pattern, name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flag = data[0];
    std::string pattern;
    std::string name;
    std::size_t i = 1;
    for (; i < size && data[i] != 0; ++i)
        pattern += static_cast<char>(data[i]);
    for (++i; i < size && data[i] != 0; ++i)
        name += static_cast<char>(data[i]);

    if (flag & 1) {
        // Up to the path limit for the pattern, the name limit and beyond
        // for the name.
        pattern = repeated(pattern, 64u * ((flag >> 1) & 7) + 64);
        name = repeated(name, 256u * ((flag >> 4) & 15) + 255);
    }
    check(pattern, name);

    // A name is matched by itself when it holds no wildcard, and by "*".
    if (name.find_first_of("*?") == std::string::npos)
        FUZZ_CHECK(os::wildcard_match(name.c_str(), name.c_str()));
    FUZZ_CHECK(os::wildcard_match("*", name.c_str()));
    return 0;
}
