#include "os/sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include "os/io_faults.h"

#ifndef ZEB_LIBCRYPTO
#error "ZEB_LIBCRYPTO is set by the build: the name libcrypto is opened by"
#endif

namespace os {

namespace {

// libcrypto's functions, looked up when the run first hashes: a run that
// hashes nothing never loads the library, and start-up pays for none of
// its relocations and set-up.
struct Crypto {
    decltype(&EVP_MD_CTX_new) ctx_new;
    decltype(&EVP_MD_CTX_free) ctx_free;
    decltype(&EVP_MD_fetch) md_fetch;
    decltype(&EVP_MD_free) md_free;
    decltype(&EVP_DigestInit_ex2) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;
};

template <typename Function>
bool look_up(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool open_crypto(Crypto& c)
{
    void* library = dlopen(ZEB_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && look_up(library, "EVP_MD_CTX_new", c.ctx_new) &&
           look_up(library, "EVP_MD_CTX_free", c.ctx_free) && look_up(library, "EVP_MD_fetch", c.md_fetch) &&
           look_up(library, "EVP_MD_free", c.md_free) && look_up(library, "EVP_DigestInit_ex2", c.init) &&
           look_up(library, "EVP_DigestUpdate", c.update) && look_up(library, "EVP_DigestFinal_ex", c.final);
}

// Null when the library or one of its functions cannot be had. Opened once,
// by whichever thread asks first; the library stays for the run.
const Crypto* crypto()
{
    static Crypto functions{};
    static const bool is_open = open_crypto(functions);
    return is_open ? &functions : nullptr;
}

} // namespace

Sha256::Sha256() : context_(nullptr), digest_(nullptr), is_good_(false) {}

Sha256::~Sha256()
{
    if (const Crypto* c = context_ != nullptr || digest_ != nullptr ? crypto() : nullptr) {
        c->ctx_free(context_);
        c->md_free(digest_);
    }
}

// The context and the fetched digest are made at the first begin and kept:
// an init with the same fetched digest lets libcrypto reuse the context's
// state instead of making it afresh.
bool Sha256::begin()
{
    const Crypto* c = crypto();
    if (c != nullptr && context_ == nullptr)
        context_ = c->ctx_new();
    if (c != nullptr && digest_ == nullptr)
        digest_ = c->md_fetch(nullptr, "SHA256", nullptr);
    is_good_ = context_ != nullptr && digest_ != nullptr && c->init(context_, digest_, nullptr) == 1;
    return is_good_;
}

bool Sha256::update(const void* bytes, std::size_t count)
{
    int unused_error = 0;
    if (is_good_ && count > 0) {
        is_good_ = !is_faulted(FaultCall::hash, &unused_error) && crypto()->update(context_, bytes, count) == 1;
    }
    return is_good_;
}

bool Sha256::finish(unsigned char (&digest)[kSha256Bytes])
{
    unsigned int length = 0;
    const bool is_done =
        is_good_ && crypto()->final(context_, digest, &length) == 1 && length == kSha256Bytes;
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
