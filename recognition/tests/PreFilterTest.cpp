// The pre-filters run on the first 32 bytes before a recognizer exists. They
// may only drop candidates the recognizer rejects itself: whenever a
// pre-filter says no, checkHeader (types checked first) or getFileSize must
// reject the same data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "recognition/ContentRecognizer.h"
#include "recognition/ContentTypeRecord.h"
#include "recognition/ContentTypeRegister.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/ExternalTool.h"

using namespace ContentRecognition;
using namespace RecognitionTest;
using TestSupport::Bytes;

namespace {

struct Random {
    uint64_t x;
    uint32_t next() {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return uint32_t(x >> 16);
    }
};

// Real heads of the filtered types, which the mutations start from.
std::vector<std::vector<uint8_t>> validHeads() {
    std::vector<std::vector<uint8_t>> heads;
    for (const char* name : {"BMP.bmp", "GIF.gif", "PNG.png", "PCX.pcx", "PSP.psp", "ICO.ico", "ExifTool.tif",
                             "MP3.mp3", "AAC.aac", "QuickTime.mov", "QuickTime.m4a", "RIFF.wav"}) {
        std::vector<uint8_t> bytes = TestSupport::readFileBytes(std::string(KX_CORPUS_DIR) + "/format-samples/" + name);
        if (!bytes.empty()) heads.push_back(std::move(bytes));
    }
    heads.push_back(Bytes(512).raw(0, {1, 0x20, 1, 0, 0, 0}).le32(6, 7000).u8(28, 0xFF).u8(29, 0xFF).data);
    heads.push_back(Bytes(512).text(0, "PWAD").le32(4, 2).le32(8, 64).data);
    heads.push_back(Bytes(512).text(0, "IIII").text(5, "waR").le32(8, 64).le32(64, 3).data);
    heads.push_back(Bytes(512).text(0, "MMMM").text(4, "Raw").be32(8, 64).be32(64, 3).data);
    heads.push_back(Bytes(512).text(0, "IIRO").le32(4, 8).le16(8, 1).data);
    return heads;
}

// Real heads with one to three of their first 64 bytes changed, each behind
// every signature of the type.
std::vector<std::vector<uint8_t>> mutatedHeads(const std::vector<std::vector<uint8_t>>& heads, Random& random,
                                               int perHead, uint32_t span) {
    std::vector<std::vector<uint8_t>> inputs;
    for (const std::vector<uint8_t>& head : heads)
        for (int i = 0; i < perHead; ++i) {
            std::vector<uint8_t> data = head;
            data.resize(std::max<size_t>(data.size(), 4096));
            for (uint32_t n = random.next() % 3 + 1; n > 0; --n) data[random.next() % span] = uint8_t(random.next());
            inputs.push_back(std::move(data));
        }
    return inputs;
}

// True when the recognizer, created and asked as the analyzer does, keeps
// the candidate.
bool recognizerKeeps(const ContentTypeRegisterEntry& entry, const std::vector<uint8_t>& data) {
    MemoryDataView view(data, 512);
    std::unique_ptr<ContentRecognizer> recognizer = entry.factory(&view);
    try {
        if (entry.record->checkFirst == 1) return recognizer->checkHeader();
        return recognizer->getFileSize() != 0;
    } catch (const Utils::DataAccessError&) {
        return false;
    }
}

}  // namespace

TEST(PreFilters, FalseOnlyWhereTheRecognizerRejects) {
    const ContentTypeRegister& types = ContentTypeRegister::get();
    const std::vector<std::vector<uint8_t>> heads = validHeads();
    Random random{0x1234567};
    uint32_t filtered = 0, checked = 0;
    for (uint32_t t = 0; t < types.getCount(); ++t) {
        const ContentTypeRegisterEntry& entry = types.getEntry(t);
        if (entry.preFilter == nullptr) continue;
        SCOPED_TRACE(entry.className);
        const uint32_t signatures = countSignatures(*entry.record);
        // Mutations of real heads that keep one of the type's signatures,
        // and random data behind a signature.
        std::vector<std::vector<uint8_t>> inputs = mutatedHeads(heads, random, 400, preFilterLength);
        for (int i = 0; i < 4000; ++i) {
            std::vector<uint8_t> data(4096);
            for (uint8_t& b : data) b = uint8_t(random.next());
            // Small values at the usual count and offset fields make deeper
            // checks reachable.
            if (i % 2) for (int k = 4; k < 32; ++k) data[k] = uint8_t(random.next() % 4);
            inputs.push_back(std::move(data));
        }
        for (std::vector<uint8_t>& data : inputs) {
            const ContentSignature& signature = entry.record->signatures[random.next() % signatures];
            std::copy(signature.bytes, signature.bytes + signature.length, data.begin() + signature.offset);
            if (entry.preFilter(data.data())) continue;
            ++filtered;
            EXPECT_FALSE(recognizerKeeps(entry, data));
            if (::testing::Test::HasFailure()) return;
        }
        ++checked;
    }
    EXPECT_GE(checked, 10u) << "types with a pre-filter";
    EXPECT_GT(filtered, 10000u) << "inputs the pre-filters dropped";
}

TEST(PreFilters, RecognizersTakeDamagedHeadsAsRejections) {
    // Whatever the pre-filter says: damaged real heads reach every sized
    // image and raw recognizer, which rejects them or sizes them, and throws
    // nothing but a DataAccessError (run under the sanitizers too).
    const ContentTypeRegister& types = ContentTypeRegister::get();
    Random random{0xBADC0DE};
    const std::vector<std::vector<uint8_t>> inputs = mutatedHeads(validHeads(), random, 150, 64);
    for (uint32_t t = 0; t < types.getCount(); ++t) {
        const ContentTypeRegisterEntry& entry = types.getEntry(t);
        if (entry.record->sizeUnknown != 0 || entry.record->checkFirst > 1) continue;
        SCOPED_TRACE(entry.className);
        for (std::vector<uint8_t> data : inputs) {
            const ContentSignature& signature = entry.record->signatures[random.next() % countSignatures(*entry.record)];
            std::copy(signature.bytes, signature.bytes + signature.length, data.begin() + signature.offset);
            EXPECT_NO_THROW(recognizerKeeps(entry, data));
        }
    }
}

TEST(PreFilters, BlankMediaStartNoAudioOrVideoCandidate) {
    // Zero blocks of a formatted card match the QuickTime signature (one zero
    // byte), 0xFF blocks of erased flash those of AAC and MP3: their
    // pre-filters drop such blocks before any recognizer is made.
    const ContentTypeRegister& types = ContentTypeRegister::get();
    for (const char* name : {"ContentRecognizerQuickTime", "ContentRecognizerAdvancedAudioCoding",
                             "ContentRecognizerMPEG3"}) {
        SCOPED_TRACE(name);
        const ContentTypeRegisterEntry* entry = nullptr;
        for (uint32_t t = 0; t < types.getCount(); ++t)
            if (types.getEntry(t).className == name) entry = &types.getEntry(t);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->preFilter, nullptr);
        for (uint8_t fill : {0x00, 0xFF}) {
            const std::vector<uint8_t> blank(4096, fill);
            EXPECT_FALSE(entry->preFilter(blank.data())) << "fill " << int(fill);
            EXPECT_FALSE(recognizerKeeps(*entry, blank)) << "fill " << int(fill);
        }
    }
}
