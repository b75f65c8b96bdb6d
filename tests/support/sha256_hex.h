// The SHA-256 of bytes as the catalogue writes it, through the program's
// own hasher, for tests that expect a digest.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "os/sha256.h"

namespace testing_support {

inline std::string sha256_hex(const std::string& bytes)
{
    os::Sha256 sha;
    char hex[os::kSha256HexBytes];
    EXPECT_TRUE(sha.begin() && sha.update(bytes.data(), bytes.size()) && sha.finish_hex(hex));
    return hex;
}

} // namespace testing_support
