/*
 * Fills real FAT images with mtools and checks which files media::ImageReadOut gives back from
 * them, and under which names. The fixture gives each test a new 160K image; put() must run before
 * read(), as open_copy() answers from what read() brought out. A name that is not held gives
 * ENOENT, which is also the answer after a failed read and after drop().
 */
#include "media/image_read_out.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/mtools_run.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::run_tool;

std::string bytes_of(const os::SourceFile& file)
{
    // Reads at most 4096 bytes, enough for these short files, and cuts the buffer to the count
    // read: "hello" comes back as 5 bytes, without the zeros behind it.
    std::string bytes(4096, '\0');
    const os::ReadResult got = os::read_full(file.fd.get(), bytes.data(), bytes.size());
    return bytes.substr(0, got.count);
}

class ImageReadOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string message;
        ASSERT_TRUE(testing_support::make_standard_image(image, "160K", &message)) << message;
    }
    void put(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(testing_support::write_file(dir.path("host"), bytes));
        ASSERT_TRUE(run_tool({"mcopy", "-i", image, dir.path("host"), "::/" + name}).is_ok) << name;
    }
    // dir stands before image because members are initialised in the order of declaration, and
    // image's path is made from dir.
    testing_support::TempDir dir;
    const std::string image = dir.path("disk.img");
};

// One read brings out every file of the root; each is then found as FAT
// finds names.
TEST_F(ImageReadOutTest, EveryFileOfTheRootIsFoundAsFatFindsItsName)
{
    put("Hello.txt", "hello");
    put("b[1].txt", "bracket");
    ASSERT_TRUE(run_tool({"mmd", "-i", image, "::/SUB"}).is_ok);
    media::ImageReadOut out;
    ASSERT_TRUE(out.read(image.c_str())) << out.why();
    EXPECT_STREQ(out.image(), image.c_str());
    for (const char* name : {"Hello.txt", "HELLO.TXT", "hello.txt"}) {
        const os::SourceFile file = out.open_copy(name);
        ASSERT_EQ(file.error, 0) << name;
        EXPECT_EQ(bytes_of(file), "hello") << name;
    }
    EXPECT_EQ(bytes_of(out.open_copy("B[1].TXT")), "bracket");
    EXPECT_EQ(out.open_copy("nothere").error, ENOENT);
    // SUB is in the root but is a directory, so it is answered like a name that is not there.
    EXPECT_EQ(out.open_copy("SUB").error, ENOENT);
    EXPECT_EQ(out.open_copy("*").error, ENOENT) << "no name FAT cannot hold is looked for";
    out.drop();
    EXPECT_EQ(out.open_copy("Hello.txt").error, ENOENT);
    EXPECT_STREQ(out.image(), "");
}

TEST_F(ImageReadOutTest, AnEmptyRootHoldsNothingAndIsNoFailure)
{
    media::ImageReadOut out;
    ASSERT_TRUE(out.read(image.c_str())) << out.why();
    EXPECT_FALSE(out.has_failed());
    EXPECT_EQ(out.open_copy("a.txt").error, ENOENT);
}

TEST_F(ImageReadOutTest, WhatIsNoImageFailsWithMtoolsWords)
{
    const std::string text = dir.path("text.img");
    ASSERT_TRUE(testing_support::write_file(text, std::string(20000, 't')));
    media::ImageReadOut out;
    EXPECT_FALSE(out.read(text.c_str()));
    EXPECT_TRUE(out.has_failed());
    EXPECT_STRNE(out.why(), "");
    EXPECT_EQ(out.open_copy("a.txt").error, ENOENT);
}

} // namespace
