#include "os/sha256.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Vector {
    const char* label;
    std::string bytes;
    const char* hex;
};

const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

// Feeds `bytes` in pieces of `piece` bytes (0: all at once).
std::string hash_of(os::Sha256& sha, const std::string& bytes, std::size_t piece)
{
    EXPECT_TRUE(sha.begin());
    const std::size_t step = piece == 0 ? bytes.size() + 1 : piece;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        EXPECT_TRUE(sha.update(bytes.data() + at, std::min(step, bytes.size() - at)));
    }
    char hex[os::kSha256HexBytes];
    EXPECT_TRUE(sha.finish_hex(hex));
    return hex;
}

// One context for every vector and every way of cutting it, as the run
// uses it.
TEST(Sha256, KnownVectorsWholeAndInPieces)
{
    os::Sha256 sha;
    for (const Vector& v : kVectors) {
        for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                  std::size_t{65}, std::size_t{4096}}) {
            if (piece == 1 && v.bytes.size() > 1000) {
                continue; // a million calls add nothing over 63 and 65
            }
            EXPECT_EQ(hash_of(sha, v.bytes, piece), v.hex) << v.label << " in pieces of " << piece;
        }
    }
}

TEST(Sha256, AFinishedHashTakesNoMoreBytesUntilBegun)
{
    os::Sha256 sha;
    ASSERT_TRUE(sha.begin());
    ASSERT_TRUE(sha.update("abc", 3));
    char hex[os::kSha256HexBytes];
    ASSERT_TRUE(sha.finish_hex(hex));
    EXPECT_FALSE(sha.update("abc", 3));
    EXPECT_FALSE(sha.finish_hex(hex));
    EXPECT_STREQ(hex, "");
    EXPECT_EQ(hash_of(sha, "abc", 0), kVectors[1].hex);
}

// The library loading in its thread while this one hashes at once: the
// first hash waits for it, and a second preload starts nothing.
TEST(Sha256, HashesRightWhileThePreloadRuns)
{
    os::preload_sha256();
    os::Sha256 sha;
    EXPECT_EQ(hash_of(sha, kVectors[2].bytes, 65), kVectors[2].hex);
    os::preload_sha256();
    EXPECT_EQ(hash_of(sha, kVectors[1].bytes, 0), kVectors[1].hex);
}

TEST(Sha256, HexIsLowerCaseTwoDigitsPerByte)
{
    unsigned char digest[os::kSha256Bytes];
    for (std::size_t i = 0; i < os::kSha256Bytes; ++i) {
        digest[i] = static_cast<unsigned char>(i * 8 + 7);
    }
    digest[0] = 0x00;
    digest[1] = 0xff;
    digest[2] = 0xa0;
    char hex[os::kSha256HexBytes];
    os::to_hex(digest, hex);
    EXPECT_EQ(std::string(hex).substr(0, 8), "00ffa01f");
    EXPECT_EQ(std::string(hex).size(), 64u);
}

} // namespace
