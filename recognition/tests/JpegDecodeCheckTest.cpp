// The decode check of JPEG scans on real photos, whole and with another
// photo's data glued into their scans, as on a card whose files were written
// side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ContentRecognizers/JpegDecodeCheck.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/JpegMaker.h"

namespace {

// 0 when the stream decodes whole, else where it breaks.
uint64_t check(const std::vector<uint8_t>& bytes) {
    static const std::atomic<bool> never{false};
    const ContentRecognition::ProofVerdict verdict =
        ContentRecognition::JpegBytes::checkDecode(bytes.data(), bytes.size(), never);
    EXPECT_TRUE(verdict.kind == ContentRecognition::ProofVerdict::Kind::whole ||
                verdict.kind == ContentRecognition::ProofVerdict::Kind::broken);
    return verdict.at;
}

}  // namespace

TEST(JpegDecodeCheck, ScansGluedFromAnotherPhotoBreakWhereTheGlueStarts) {
    const std::string folder = "/usr/share/forensics-samples/original-files/";
    const std::vector<uint8_t> a = TestSupport::readFileBytes(folder + "pic1/IMG-20191006-WA0002.jpg");
    const std::vector<uint8_t> b = TestSupport::readFileBytes(folder + "pic2/d-debian.jpg");
    if (a.empty() || b.empty()) GTEST_SKIP() << "forensics-samples-files is not installed";
    EXPECT_EQ(check(a), 0u);
    EXPECT_EQ(check(b), 0u);
    // Padding of one value before the end marker is the writer's own.
    std::vector<uint8_t> padded(a.begin(), a.end() - 2);
    padded.insert(padded.end(), 300, 0x00);
    padded.insert(padded.end(), {0xFF, 0xD9});
    EXPECT_EQ(check(padded), 0u);

    // Runs of 4 KiB clusters of the other photo's scan data in the middle of
    // the first, and the first cut short of its own scans.
    constexpr size_t cluster = 4096;
    const size_t glue = a.size() / 2 / cluster * cluster;
    for (size_t clusters : {1u, 3u, 8u}) {
        std::vector<uint8_t> mixed(a.begin(), a.begin() + long(glue));
        mixed.insert(mixed.end(), b.begin() + long(b.size() / 2), b.begin() + long(b.size() / 2 + clusters * cluster));
        mixed.insert(mixed.end(), a.begin() + long(glue), a.end());
        const uint64_t at = check(mixed);
        EXPECT_GE(at, glue - 16) << clusters << " clusters";
        EXPECT_LE(at, glue + clusters * cluster) << clusters << " clusters";
    }
    std::vector<uint8_t> cut(a.begin(), a.begin() + long(glue));
    cut.insert(cut.end(), b.end() - long(b.size() / 3), b.end());
    const uint64_t at = check(cut);
    EXPECT_GE(at, glue - 16);
    EXPECT_LE(at, cut.size());

    // Progressive scans: another photo's scans fit the structure, not the
    // block counts.
    TestSupport::JpegOptions options;
    options.width = 320, options.height = 240, options.progressive = true;
    const std::vector<uint8_t> p = TestSupport::makeJpeg(options);
    options.seed = 2;
    const std::vector<uint8_t> q = TestSupport::makeJpeg(options);
    EXPECT_EQ(check(p), 0u);
    std::vector<uint8_t> glued(p.begin(), p.begin() + long(p.size() / 2));
    glued.insert(glued.end(), q.begin() + long(q.size() / 2), q.end());
    EXPECT_NE(check(glued), 0u);
}

// What a check costs follows the picture's own pixel count, within bounds a
// header cannot stretch: past the whole memory budget, its work or its scans
// it proves nothing, and a stream the decoder cannot take is not proven
// either. A valid photo whose coefficients are far more than its bytes is
// checked whole.
TEST(JpegDecodeCheck, EachCheckIsBoundedByItsPictureAndTheBudget) {
    using ContentRecognition::ProofVerdict;
    using Kind = ProofVerdict::Kind;
    using ContentRecognition::JpegBytes::DecodeLimits;
    namespace Jpeg = ContentRecognition::JpegBytes;
    TestSupport::JpegOptions baseline;
    baseline.width = 320, baseline.height = 240;
    TestSupport::JpegOptions progressive = baseline;
    progressive.progressive = true;
    TestSupport::JpegOptions scans = progressive;
    scans.components = 1, scans.width = 64, scans.height = 48;

    const auto withFrame = [](TestSupport::JpegOptions options, uint16_t side) {
        std::vector<uint8_t> bytes = TestSupport::makeJpeg(options);
        TestSupport::setFrameSize(bytes, side, side);
        return bytes;
    };
    const auto withScans = [&](int refinements) {
        TestSupport::JpegOptions options = scans;
        options.refinements = refinements;
        return TestSupport::makeJpeg(options);
    };
    std::vector<uint8_t> spoilt = TestSupport::makeJpeg(baseline);
    TestSupport::spoilHuffmanTable(spoilt);
    const DecodeLimits roomy{uint64_t(256) << 20, uint64_t(1) << 40};
    // 28 megapixels of flat grey: 56 MiB of coefficients in a few MB.
    TestSupport::JpegOptions large = scans;
    large.width = 7000, large.height = 4000, large.quality = 50;

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DecodeLimits limits;
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"baseline photo", TestSupport::makeJpeg(baseline), {}, Kind::whole},
        {"progressive photo", TestSupport::makeJpeg(progressive), {}, Kind::whole},
        {"64 scans", withScans(0), {}, Kind::whole},
        {"progressive photo of 28 megapixels", TestSupport::makeJpeg(large), {}, Kind::whole},
        {"127 scans", withScans(1), roomy, Kind::tooCostly},
        // The coefficients of the whole frame would take 12 GB, more than the
        // whole budget: refused before libjpeg asks for them.
        {"progressive header of 65,500 x 65,500", withFrame(progressive, 65500), {}, Kind::tooCostly},
        // Decoded row by row: its data runs out in the first row.
        {"baseline header of 65,500 x 65,500", withFrame(baseline, 65500), {}, Kind::broken},
        {"progressive photo over its memory", TestSupport::makeJpeg(progressive), {64 << 10, uint64_t(1) << 40},
         Kind::tooCostly},
        {"baseline photo over its work", TestSupport::makeJpeg(baseline), {uint64_t(256) << 20, 200}, Kind::tooCostly},
        {"a Huffman table libjpeg refuses", spoilt, {}, Kind::unprovable},
        {"no JPEG stream", std::vector<uint8_t>(4096, 0x5A), {}, Kind::unprovable},
    };
    static const std::atomic<bool> never{false};
    ContentRecognition::MemoryBudget budget(uint64_t(384) << 20);
    for (const Case& c : cases) {
        EXPECT_EQ(int(Jpeg::checkDecode(c.bytes.data(), c.bytes.size(), never, budget, c.limits).kind),
                  int(c.expected))
            << c.what;
        EXPECT_EQ(budget.getHeld(), 0u) << c.what << ": its memory is given back";
    }
    // Told to stop, a check proves nothing.
    const std::atomic<bool> stop{true};
    const std::vector<uint8_t> photo = TestSupport::makeJpeg(progressive);
    EXPECT_EQ(int(Jpeg::checkDecode(photo.data(), photo.size(), stop).kind), int(Kind::unprovable));
}

namespace {

// Waits (bounded) until `count` callers wait in `budget`.
bool waitForWaiters(const ContentRecognition::MemoryBudget& budget, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (budget.getWaiting() != count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

// Checks running at once share one budget: a check waits for room rather
// than being refused, a frame larger than the whole budget is refused at
// once, and a check told to stop while it waits proves nothing.
TEST(JpegDecodeCheck, ChecksRunningAtOnceShareOneBudget) {
    using Kind = ContentRecognition::ProofVerdict::Kind;
    using ContentRecognition::MemoryBudget;
    namespace Jpeg = ContentRecognition::JpegBytes;
    static const std::atomic<bool> never{false};
    TestSupport::JpegOptions options;
    options.width = 320, options.height = 240, options.progressive = true;
    const std::vector<uint8_t> photo = TestSupport::makeJpeg(options);
    std::vector<uint8_t> huge = photo;
    TestSupport::setFrameSize(huge, 4000, 4000);  // about 24 MiB of coefficients

    MemoryBudget budget(uint64_t(8) << 20);
    MemoryBudget::Lease held = budget.acquire(uint64_t(7) << 20, never);
    ASSERT_TRUE(held);
    std::future<Kind> waiting = std::async(std::launch::async, [&] {
        return Jpeg::checkDecode(photo.data(), photo.size(), never, budget).kind;
    });
    ASSERT_TRUE(waitForWaiters(budget, 1));
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(int(Jpeg::checkDecode(huge.data(), huge.size(), never, budget).kind), int(Kind::tooCostly));
    held = MemoryBudget::Lease();
    EXPECT_EQ(int(waiting.get()), int(Kind::whole));
    EXPECT_EQ(budget.getHeld(), 0u);

    held = budget.acquire(uint64_t(7) << 20, never);
    std::atomic<bool> stop{false};
    std::future<Kind> stopped = std::async(std::launch::async, [&] {
        return Jpeg::checkDecode(photo.data(), photo.size(), stop, budget).kind;
    });
    ASSERT_TRUE(waitForWaiters(budget, 1));
    stop = true;
    EXPECT_EQ(int(stopped.get()), int(Kind::unprovable));
    EXPECT_EQ(budget.getWaiting(), 0u);
    EXPECT_EQ(budget.getHeld(), uint64_t(7) << 20);
}
