#include "os/sha256.h"

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <thread>

#include "os/io_faults.h"
#include "os/worker_thread.h"

#ifndef ZEB_LIBCRYPTO
#error "ZEB_LIBCRYPTO is set by the build: the name libcrypto is opened by"
#endif

namespace os {

namespace {

// libcrypto's functions and its SHA-256, looked up when the run first
// hashes or preloads: a run that hashes nothing never loads the library, and
// start-up pays for none of its relocations and set-up.
struct Crypto {
    decltype(&EVP_MD_CTX_new) ctx_new;
    decltype(&EVP_MD_CTX_free) ctx_free;
    decltype(&EVP_DigestInit_ex2) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;
    // Fetched once: an init with the same fetched digest lets libcrypto
    // reuse a context's state instead of making it afresh.
    EVP_MD* sha256;
};

template <typename Function>
bool look_up(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The system's OpenSSL configuration is not read (SHA-256 needs nothing of
// it), and the library is never torn down at exit: a preload may still be
// running then.
bool start_library(void* library)
{
    decltype(&OPENSSL_init_crypto) init_crypto = nullptr;
    return look_up(library, "OPENSSL_init_crypto", init_crypto) &&
           init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

bool fetch_sha256(void* library, Crypto& c)
{
    decltype(&EVP_MD_fetch) md_fetch = nullptr;
    if (!look_up(library, "EVP_MD_fetch", md_fetch))
        return false;
    c.sha256 = md_fetch(nullptr, "SHA256", nullptr);
    return c.sha256 != nullptr;
}

bool open_crypto(Crypto& c)
{
    void* library = dlopen(ZEB_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
    return library != nullptr && start_library(library) && look_up(library, "EVP_MD_CTX_new", c.ctx_new) &&
           look_up(library, "EVP_MD_CTX_free", c.ctx_free) && look_up(library, "EVP_DigestInit_ex2", c.init) &&
           look_up(library, "EVP_DigestUpdate", c.update) && look_up(library, "EVP_DigestFinal_ex", c.final) &&
           fetch_sha256(library, c);
}

// Null when the library or one of its functions cannot be had. Opened once,
// by whichever thread asks first; the library stays for the run.
const Crypto* crypto()
{
    static Crypto functions{};
    static const bool is_open = open_crypto(functions);
    return is_open ? &functions : nullptr;
}

std::thread preloading;

void join_preload()
{
    if (preloading.joinable())
        preloading.join();
}

void preload(void*) { crypto(); }

} // namespace

void preload_sha256()
{
    if (preloading.joinable())
        return;
    preloading = start_worker_thread(preload, nullptr);
    // Registered after the thread object was made, so it runs before that
    // is destroyed: the exit waits for the preload instead of ending with it.
    if (preloading.joinable() && std::atexit(join_preload) != 0)
        join_preload();
}

Sha256::Sha256() : context_(nullptr), is_good_(false) {}

Sha256::~Sha256()
{
    if (context_ != nullptr)
        crypto()->ctx_free(context_);
}

// The context is made at the first begin and kept for the run.
bool Sha256::begin()
{
    const Crypto* c = crypto();
    if (c != nullptr && context_ == nullptr)
        context_ = c->ctx_new();
    is_good_ = context_ != nullptr && c->init(context_, c->sha256, nullptr) == 1;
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
