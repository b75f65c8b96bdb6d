#include "os/sha256.h"

#include <openssl/evp.h>

#include "os/io_faults.h"

namespace os {

// The digest is fetched once: an init with the same fetched digest lets
// libcrypto keep the context's state instead of making it afresh.
Sha256::Sha256()
    : context_(EVP_MD_CTX_new()), digest_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), is_good_(false)
{
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context_);
    EVP_MD_free(digest_);
}

bool Sha256::begin()
{
    is_good_ = context_ != nullptr && digest_ != nullptr && EVP_DigestInit_ex2(context_, digest_, nullptr) == 1;
    return is_good_;
}

bool Sha256::update(const void* bytes, std::size_t count)
{
    int unused_error = 0;
    if (is_good_ && count > 0) {
        is_good_ = !is_faulted(FaultCall::hash, &unused_error) && EVP_DigestUpdate(context_, bytes, count) == 1;
    }
    return is_good_;
}

bool Sha256::finish(unsigned char (&digest)[kSha256Bytes])
{
    unsigned int length = 0;
    const bool is_done = is_good_ && EVP_DigestFinal_ex(context_, digest, &length) == 1 && length == kSha256Bytes;
    is_good_ = false;
    return is_done;
}

bool Sha256::finish_hex(char (&hex)[kSha256HexBytes])
{
    unsigned char digest[kSha256Bytes];
    if (!finish(digest)) {
        hex[0] = '\0';
        return false;
    }
    to_hex(digest, hex);
    return true;
}

void to_hex(const unsigned char (&digest)[kSha256Bytes], char (&hex)[kSha256HexBytes])
{
    static const char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < kSha256Bytes; ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
    }
    hex[2 * kSha256Bytes] = '\0';
}

} // namespace os
