/*
 * Checks the MD5 hasher against fixed digests and the md5sum tool, then the base class's rules for
 * split feeding, digests taken midway, reset and refused input. Several cases compare with md5Of,
 * which hashes a message in one update on a fresh hasher; the fixed digests are what anchor it.
 */
#include "crypto/MD5Hasher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

using TestSupport::randomBytes;

// The size must fit int32_t, as the result of update is not looked at: 2^31 bytes would become a
// negative length, be refused and give the digest of the empty message.
std::string md5Of(const std::string& message) {
    Crypto::MD5Hasher hasher;
    hasher.update(message.data(), static_cast<int32_t>(message.size()));
    return hasher.getDigestText();
}

TEST(MD5Hasher, Rfc1321TestSuite) {
    struct Case { const char* message; const char* digest; };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) EXPECT_EQ(md5Of(c.message), c.digest) << '"' << c.message << '"';
}

TEST(MD5Hasher, NameSizeAndEmptyMessage) {
    Crypto::MD5Hasher hasher;
    EXPECT_EQ(hasher.getName(), "MD5");
    EXPECT_EQ(hasher.getDigestSize(), 16);
    EXPECT_EQ(hasher.getDigestText(), "D41D8CD98F00B204E9800998ECF8427E");
    // Bytes and text run in the same order: the first pair, D4, is byte 0 and the last, 7E, is
    // byte 15.
    EXPECT_EQ(hasher.getDigest()[0], 0xD4);
    EXPECT_EQ(hasher.getDigest()[15], 0x7E);
}

// Padding crosses a block boundary from 56 bytes on; random data of those sizes
// and some larger ones must agree with md5sum.
TEST(MD5Hasher, AgreesWithMd5sum) {
    if (!ShellCommand::haveTool("md5sum")) GTEST_SKIP() << "md5sum is not installed";
    ScratchFolder scratch;
    // MD5 appends a marker byte and an 8-byte length: 55 + 1 + 8 fills one 64-byte block exactly,
    // while 56 spills into a second.
    const size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 4096, 1000003};
    for (size_t size : sizes) {
        const std::string data = randomBytes(size, static_cast<uint32_t>(size));
        const std::string path = scratch.write("data" + std::to_string(size), data);
        EXPECT_EQ(md5Of(data), ShellCommand::md5sumOf(path)) << size << " bytes";
    }
}

TEST(MD5Hasher, SplitFeedingGivesTheSameDigest) {
    const std::string data = randomBytes(300, 7);
    const std::string whole = md5Of(data);
    // Each row adds up to 300. The pieces stop just before, on and across 64-byte block edges: in
    // the third row the 2-byte piece covers offsets 63 and 64.
    const std::vector<std::vector<size_t>> splits = {
        {1, 299}, {55, 1, 244}, {63, 2, 235}, {64, 64, 172}, {10, 20, 30, 40, 50, 60, 90}};
    for (const auto& split : splits) {
        Crypto::MD5Hasher hasher;
        size_t at = 0;
        for (size_t piece : split) {
            hasher.update(data.data() + at, static_cast<int32_t>(piece));
            at += piece;
        }
        // Catches a row that does not add up to 300 before it can pass for a hashing error.
        ASSERT_EQ(at, data.size());
        EXPECT_EQ(hasher.getDigestText(), whole);
        EXPECT_EQ(hasher.getTotalBytes(), data.size());
    }
}

TEST(MD5Hasher, DigestTakenMidwayCoversEverythingFedAfterwards) {
    Crypto::MD5Hasher hasher;
    hasher.update("message ", 8);
    // Finalizing works on a copy of the context; if it touched the running one, the next piece
    // would not extend this message.
    EXPECT_EQ(hasher.getDigestText(), md5Of("message "));
    hasher.update("digest", 6);
    EXPECT_EQ(hasher.getDigestText(), "F96B697D7CB7938D525A2F31AAF161D0");
    // With nothing fed in between, this answer comes from the kept text.
    EXPECT_EQ(hasher.getDigestText(), "F96B697D7CB7938D525A2F31AAF161D0");
}

TEST(MD5Hasher, ResetStartsANewMessageButKeepsCounting) {
    Crypto::MD5Hasher hasher;
    hasher.update("abc", 3);
    EXPECT_EQ(hasher.getDigestText(), "900150983CD24FB0D6963F7D28E17F72");
    hasher.reset();
    // A digest of "abc" left in the cache would show up here.
    EXPECT_EQ(hasher.getDigestText(), "D41D8CD98F00B204E9800998ECF8427E");
    hasher.update("a", 1);
    EXPECT_EQ(hasher.getDigestText(), "0CC175B9C0F1B6A831C399E269772661");
    // Three bytes before the reset and one after it.
    EXPECT_EQ(hasher.getTotalBytes(), 4u);
}

TEST(MD5Hasher, RefusesNegativeLengthsAndMissingData) {
    Crypto::MD5Hasher hasher;
    hasher.update("abc", 3);
    const std::string before = hasher.getDigestText();
    EXPECT_FALSE(hasher.update("abc", -1));
    EXPECT_FALSE(hasher.update(nullptr, 5));
    // Zero bytes from a null pointer are accepted and mark the digest stale, so the last check
    // compares a recomputed value, not the kept one.
    EXPECT_TRUE(hasher.update(nullptr, 0));
    EXPECT_EQ(hasher.getTotalBytes(), 3u);
    EXPECT_EQ(hasher.getDigestText(), before);
}

}  // namespace
