#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "MemoryDataView.h"
#include "fileinf/FindPattern.h"
#include "fileinf/SearchMemo.h"
#include "fileinf/SubsetDataView.h"

using FileInfTest::MemoryDataView;
using Utils::SearchMemo;
using Utils::SubsetDataView;

namespace {

constexpr uint64_t mediumSize = 1 << 20;

// A medium of random bytes with the pattern at the given offsets.
std::vector<uint8_t> medium(const std::string& pattern, std::initializer_list<uint64_t> at) {
    std::mt19937 random(4);
    std::vector<uint8_t> bytes(mediumSize);
    for (uint8_t& b : bytes) b = uint8_t(random() % 200);  // no 0xEE: the pattern's first byte
    for (uint64_t offset : at) std::memcpy(bytes.data() + offset, pattern.data(), pattern.size());
    return bytes;
}

}  // namespace

TEST(SearchMemo, AnswersAsTheSearchItSavesAndReadsEachByteAboutOnce) {
    const std::string pattern = "\xEE%EOF";
    MemoryDataView parent(medium(pattern, {300000, 300500, 900000}), 512, 4096);
    SearchMemo memo;
    // Windows at rising positions, as a scan makes them, each searching to
    // the end of the medium and to a nearer end.
    std::mt19937 random(9);
    for (uint64_t origin = 0; origin < mediumSize; origin += 512 * (1 + random() % 64)) {
        SubsetDataView window(&parent, origin, mediumSize);
        for (uint64_t start : {uint64_t(0), uint64_t(7)}) {
            for (uint64_t end : {window.getSize(), uint64_t(300000 + 2), uint64_t(250000)}) {
                SCOPED_TRACE(testing::Message() << "origin " << origin << " start " << start << " end " << end);
                const uint64_t expected = Utils::findPattern(window, reinterpret_cast<const uint8_t*>(pattern.data()),
                                                             uint32_t(pattern.size()), start, end);
                EXPECT_EQ(memo.find(window, origin, reinterpret_cast<const uint8_t*>(pattern.data()),
                                    uint32_t(pattern.size()), start, end),
                          expected);
            }
        }
    }
    EXPECT_LE(memo.searchedBytes(), 3 * mediumSize);
    // Another medium: the memo is cleared and searches afresh.
    memo.clear();
    MemoryDataView other(medium(pattern, {5000}), 512, 4096);
    EXPECT_EQ(memo.find(other, 0, reinterpret_cast<const uint8_t*>(pattern.data()), uint32_t(pattern.size()), 0,
                        other.getSize()),
              5000u);
}
