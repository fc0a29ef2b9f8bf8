// The trie search against a plain scan over every signature: on random data
// with planted signatures and random sets of enabled types, the analyzer must
// try exactly the matching types, in priority order with ties broken as the
// trie defines (offset signatures first, then shorter patterns, then type and
// signature order).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "MemoryDataView.h"
#include "fileinf/SubsetDataView.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentRecognizer.h"
#include "recognition/ContentType.h"
#include "recognition/ContentTypeRegister.h"
#include "recognition/ContentTypeTable.h"

using namespace ContentRecognition;
using namespace RecognitionTest;

namespace {

// The shipped records with every type made check-first, so that each match
// shows up as one checkHeader call; nothing is ever accepted.
std::vector<ContentTypeRecord> g_records;
std::vector<std::pair<uint64_t, uint32_t>> g_calls;  // (position, type)

class RecordingRecognizer : public ContentRecognizer {
public:
    RecordingRecognizer(Utils::DataView* view, uint32_t type)
        : ContentRecognizer(view, g_records[type]), m_type(type) {}
    // The analyzer hands each recognizer its scan window, whose begin is the
    // position being examined.
    bool checkHeader() override {
        const auto* window = dynamic_cast<const Utils::SubsetDataView*>(&view());
        g_calls.emplace_back(window != nullptr ? window->getBegin() : ~uint64_t(0), m_type);
        return false;
    }

private:
    uint32_t m_type;
};

template <uint32_t Type>
std::unique_ptr<ContentRecognizer> create(Utils::DataView* view) {
    return std::make_unique<RecordingRecognizer>(view, Type);
}

template <uint32_t... Types>
void addAll(ContentTypeRegister& reg, std::integer_sequence<uint32_t, Types...>) {
    (reg.add(g_records[Types], &create<Types>, "ContentRecognizerRecording"), ...);
}

const ContentTypeRegister& recordingRegister() {
    static ContentTypeRegister* reg = [] {
        g_records.assign(contentTypeTable, contentTypeTable + contentTypeTableSize);
        for (ContentTypeRecord& r : g_records) r.checkFirst = 1;
        static ContentTypeRegister instance;
        addAll(instance, std::make_integer_sequence<uint32_t, contentTypeTableSize>{});
        return &instance;
    }();
    return *reg;
}

// The expected checkHeader order at one position, by brute force.
std::vector<uint32_t> naiveCandidates(const std::vector<uint8_t>& data, uint64_t position,
                                      const std::vector<bool>& enabled) {
    struct Hit {
        uint32_t priority, group, length, type, signature;
    };
    std::vector<Hit> hits;
    for (uint32_t t = 0; t < contentTypeTableSize; ++t) {
        if (!enabled[t]) continue;
        const ContentTypeRecord& r = contentTypeTable[t];
        for (uint32_t s = 0; s < countSignatures(r); ++s) {
            const ContentSignature& sig = r.signatures[s];
            const uint64_t at = position + sig.offset;
            if (at + sig.length > data.size()) continue;
            if (!std::equal(sig.bytes, sig.bytes + sig.length, data.begin() + at)) continue;
            hits.push_back({r.priority, sig.offset == 0 ? 1u : 0u, sig.offset == 0 ? sig.length : 0u, t, s});
        }
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return std::tie(a.priority, a.group, a.length, a.type, a.signature) <
               std::tie(b.priority, b.group, b.length, b.type, b.signature);
    });
    std::vector<uint32_t> types;
    for (const Hit& h : hits) types.push_back(h.type);
    return types;
}

}  // namespace

TEST(SignatureSearch, TrieMatchesEqualAPlainScanOverAllSignatures) {
    const ContentTypeRegister& reg = recordingRegister();
    std::mt19937_64 random(20261212);
    constexpr uint32_t blockSize = 512, blocks = 96, positions = 6;
    size_t total = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> data(blocks * blockSize);
        for (uint8_t& b : data) b = uint8_t(random());
        // Plant whole signatures, cut ones and runs of bytes that start many
        // patterns, at and just after block starts.
        for (uint32_t block = 0; block < blocks; ++block) {
            const uint64_t at = uint64_t(block) * blockSize + random() % positions;
            const ContentTypeRecord& r = contentTypeTable[random() % contentTypeTableSize];
            const ContentSignature& sig = r.signatures[random() % countSignatures(r)];
            const uint32_t length = random() % 4 == 0 ? 1 + random() % sig.length : sig.length;
            if (at + sig.offset + length <= data.size())
                std::copy(sig.bytes, sig.bytes + length, data.begin() + at + sig.offset);
            if (random() % 8 == 0) std::fill_n(data.begin() + at, 8, uint8_t(random() % 2 ? 0x00 : 0xFF));
        }
        std::vector<bool> enabled(contentTypeTableSize);
        const int share = int(random() % 5);  // from none to all enabled
        for (uint32_t t = 0; t < contentTypeTableSize; ++t) enabled[t] = int(random() % 4) < share;

        MemoryDataView view(data, blockSize);
        ContentAnalyzerImpl analyzer(reg);
        for (uint32_t t = 0; t < contentTypeTableSize; ++t) analyzer.getContentType(t)->setEnabled(enabled[t]);
        ASSERT_EQ(analyzer.begin(&view, blocks, 0, positions), resOK);
        g_calls.clear();
        std::vector<std::pair<uint64_t, uint32_t>> expected;
        for (uint32_t block = 0; block < blocks; ++block)
            for (uint32_t p = 0; p < positions; ++p) {
                const uint64_t position = uint64_t(block) * blockSize + p;
                for (uint32_t t : naiveCandidates(data, position, enabled)) expected.emplace_back(position, t);
            }
        while (!analyzer.isFinished()) ASSERT_EQ(analyzer.step(), resOK);
        ASSERT_EQ(analyzer.end(), resOK);
        ASSERT_EQ(g_calls, expected) << "round " << round;
        total += expected.size();
    }    // Enough matches that order and filtering were really exercised.
    EXPECT_GT(total, 2000u);
}

TEST(SignatureSearch, SharedStartsAreTriedInPriorityThenTrieOrder) {
    using namespace std::string_literals;
    std::vector<uint8_t> data(3 * 512, 0x11);  // 0x11 starts no signature
    put(data, 0, "\xFF\xD8\xFF\xE0"s);
    put(data, 512, "\x47\x11\x11\x11\x47"s);
    put(data, 1024 + 257, "ustar"s);
    MemoryDataView view(data, 512);
    ContentAnalyzerImpl analyzer(recordingRegister());
    g_calls.clear();
    ASSERT_EQ(analyzer.begin(&view, 3, 0, 1), resOK);
    while (!analyzer.isFinished()) ASSERT_EQ(analyzer.step(), resOK);
    const std::vector<std::pair<uint64_t, uint32_t>> expected = {
        // JFIF (200); then at 250 the one-byte FF of AAC and MP3, then the
        // three-byte FF D8 FF of Exif and Generic, in index order.
        {0, 20}, {0, 1}, {0, 25}, {0, 13}, {0, 17},
        // The transport stream twice: its offset-4 signature first.
        {512, 26}, {512, 26},
        // The tape archive's "ustar" lies far outside the 32-byte window.
        {1024, 48}};
    EXPECT_EQ(g_calls, expected);
}
