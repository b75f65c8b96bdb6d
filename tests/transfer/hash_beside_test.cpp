// The catalogue's SHA-256 as the copy makes it, in a second thread for files
// of more than one slot and in the copy's own for the others, against
// libcrypto's one-shot digest of the source's bytes; and what a failure of
// the hash leaves: every copy made, its digest empty.
#include "transfer/copy_file.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/directory_medium.h"
#include "media/drive_settings.h"
#include "os/io_faults.h"
#include "tests/support/temp_dir.h"
#include "transfer/hash_beside.h"

namespace {

namespace fs = testing_support::fs;
using testing_support::read_file;
using testing_support::write_file;
using transfer::Outcome;

constexpr std::size_t kSlot = transfer::HashBeside::kSlotBytes;

std::string independent_sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return "libcrypto failed";
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

class QuietHooks : public transfer::CopyHooks {
public:
    bool retry_input(const char*, int) override { return false; }
    bool retry_output(const char*, int) override { return false; }
    void copying(const char*, const char*) override {}
};

class HashedCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(src);
        fs::create_directory(dst);
        media::Medium& medium = media::directory_medium(1, *media::drive_setting(1), dst.c_str());
        ASSERT_FALSE(media::is_failure(call->begin(medium, *log, hooks)));
    }
    void TearDown() override
    {
        os::disarm_io_faults();
        media::CallEnd end{};
        call->end(end);
    }
    // Member k: a new source of `size` pattern bytes copied to dst, hashed.
    transfer::CopyResult copy(int k, std::size_t size, std::int64_t unit_bytes)
    {
        const std::string name = "f" + std::to_string(k);
        bytes.push_back(testing_support::pattern_bytes(size, static_cast<unsigned>(k) + 7));
        write_file(src + "/" + name, bytes.back());
        std::vector<char> buffer(transfer::chunk_bytes(unit_bytes));
        const std::string source = src + "/" + name;
        const std::string dest = dst + "/" + name;
        const transfer::CopyJob job{source.c_str(), dest.c_str(), name.c_str(), size, k, &sha};
        return call->copy_member(job, {buffer.data(), buffer.size()});
    }
    // Settled, the copy of member k holds its source's bytes.
    void expect_copied(int k)
    {
        media::CallEnd end{};
        ASSERT_TRUE(call->end(end)) << end.where;
        EXPECT_TRUE(log->member_copied[k]) << k;
        EXPECT_TRUE(read_file(dst + "/f" + std::to_string(k)) == bytes[static_cast<std::size_t>(k)]) << k;
    }

    testing_support::TempDir root;
    std::string src = root.path("src");
    std::string dst = root.path("dst");
    std::unique_ptr<model::CopyLog> log = std::make_unique<model::CopyLog>();
    std::unique_ptr<transfer::WriteCall> call = std::make_unique<transfer::WriteCall>();
    QuietHooks hooks;
    os::Sha256 sha;
    std::vector<std::string> bytes;
};

struct HashCase {
    std::int64_t unit_bytes;
    std::vector<std::size_t> sizes; // one call, member after member
};
std::ostream& operator<<(std::ostream& os, const HashCase& c)
{
    os << "units of " << c.unit_bytes << ":";
    for (std::size_t size : c.sizes)
        os << " " << size;
    return os;
}

class HashSizesTest : public HashedCopyTest, public ::testing::WithParamInterface<HashCase> {};

// Files of one slot and less are hashed by the copy itself, larger ones
// beside it: chunks that leave a slot's end unused, one chunk a slot, the
// ring of slots gone round more than once, and a file of either kind after
// one of the other.
TEST_P(HashSizesTest, DigestIsTheSourcesSha256)
{
    const HashCase& c = GetParam();
    for (std::size_t k = 0; k < c.sizes.size(); ++k) {
        const transfer::CopyResult r = copy(static_cast<int>(k), c.sizes[k], c.unit_bytes);
        ASSERT_EQ(r.outcome, Outcome::copied) << transfer::reason_text(r);
        EXPECT_EQ(log->member_digest[k], independent_sha256(bytes[k])) << "member " << k;
    }
    ASSERT_NO_FATAL_FAILURE(expect_copied(static_cast<int>(c.sizes.size()) - 1));
}

INSTANTIATE_TEST_SUITE_P(Slots, HashSizesTest,
                         ::testing::Values(HashCase{512, {kSlot, kSlot + 1, 100, 3 * kSlot + 12345}},
                                           HashCase{4096, {9 * kSlot + 7, 81920, 2 * kSlot}},
                                           HashCase{32767, {5 * kSlot + 1, 6 * kSlot - 1}}));

// A copy that fails half way, the hasher still holding its slots: the next
// copy's digest is its own.
TEST_F(HashedCopyTest, CopyAfterOneThatFailedHalfWayGetsItsOwnDigest)
{
    os::set_io_fault(os::FaultCall::write, 30, ENOSPC);
    const transfer::CopyResult failed = copy(0, 5 * kSlot, 4096);
    ASSERT_EQ(failed.outcome, Outcome::failed);
    EXPECT_EQ(failed.error, ENOSPC);
    const transfer::CopyResult r = copy(1, 3 * kSlot + 5, 4096);
    ASSERT_EQ(r.outcome, Outcome::copied) << transfer::reason_text(r);
    EXPECT_EQ(log->member_digest[1], independent_sha256(bytes[1]));
    ASSERT_NO_FATAL_FAILURE(expect_copied(1));
}

// The hash fails in the second thread as when libcrypto fails in the copy's
// own: the copy is made, its digest is empty, and the next one hashes again.
TEST_F(HashedCopyTest, HashFailureInEitherThreadLosesNoCopy)
{
    os::set_io_fault(os::FaultCall::hash, 2, 0);
    const transfer::CopyResult beside = copy(0, 4 * kSlot + 3, 4096);
    ASSERT_EQ(beside.outcome, Outcome::copied) << transfer::reason_text(beside);
    EXPECT_STREQ(log->member_digest[0], "");
    os::set_io_fault(os::FaultCall::hash, 1, 0);
    const transfer::CopyResult inline_hashed = copy(1, 5000, 4096);
    ASSERT_EQ(inline_hashed.outcome, Outcome::copied) << transfer::reason_text(inline_hashed);
    EXPECT_STREQ(log->member_digest[1], "");
    const transfer::CopyResult r = copy(2, 2 * kSlot + 1, 4096);
    ASSERT_EQ(r.outcome, Outcome::copied) << transfer::reason_text(r);
    EXPECT_EQ(log->member_digest[2], independent_sha256(bytes[2]));
    media::CallEnd end{};
    ASSERT_TRUE(call->end(end)) << end.where;
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(log->member_copied[k]) << k;
        EXPECT_TRUE(read_file(dst + "/f" + std::to_string(k)) == bytes[static_cast<std::size_t>(k)]) << k;
    }
}

} // namespace
