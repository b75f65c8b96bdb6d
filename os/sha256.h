// SHA-256 through OpenSSL's libcrypto, over bytes given in pieces; the
// library is opened when the run first hashes. One context is made then and
// reused for every file, so hashing a file allocates nothing of its own.
#pragma once

#include <cstddef>

struct evp_md_ctx_st;

namespace os {

constexpr std::size_t kSha256Bytes = 32;
constexpr std::size_t kSha256HexBytes = 2 * kSha256Bytes + 1; // lower-case hex, NUL included

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Starts a new hash; false when libcrypto fails or cannot be opened
    // (then update and finish fail too).
    bool begin();
    // A failure sticks until the next begin, so a copy loop may check only
    // at the end.
    bool update(const void* bytes, std::size_t count);
    bool finish(unsigned char (&digest)[kSha256Bytes]);
    bool finish_hex(char (&hex)[kSha256HexBytes]);

private:
    evp_md_ctx_st* context_;
    bool is_good_;
};

// Opens libcrypto in a thread of its own, ahead of the first hash (while the
// user answers the dialogue), so the first Write does not wait for it. Once;
// the program's exit waits for it.
void preload_sha256();

void to_hex(const unsigned char (&digest)[kSha256Bytes], char (&hex)[kSha256HexBytes]);

} // namespace os
