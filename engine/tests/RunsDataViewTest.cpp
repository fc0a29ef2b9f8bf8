#include "RunsDataView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A medium in memory: block size 512, every byte its offset's low bits.
class PatternMedium : public Utils::DataView {
public:
    explicit PatternMedium(size_t blocks) : m_bytes(blocks * 512) {
        for (size_t i = 0; i < m_bytes.size(); ++i) m_bytes[i] = uint8_t(i * 7 + i / 512);
    }
    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return m_bytes.size() / 512; }
    uint32_t getMaxDataLength() const override { return 4096; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 512 * 512; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        return offset + length <= m_bytes.size() ? m_bytes.data() + offset : nullptr;
    }
    std::string bytes(uint64_t offset, uint64_t length) const {
        return std::string(m_bytes.begin() + long(offset), m_bytes.begin() + long(offset + length));
    }

private:
    std::vector<uint8_t> m_bytes;
};

std::string readAt(Utils::DataView& view, uint64_t offset, uint32_t length) {
    const uint8_t* data = view.getData(offset, length);
    return data ? std::string(data, data + length) : std::string("null");
}

// The runs read as one, in file order, a read across runs gathered, and the
// medium after the last run's end going on past them; nothing past that.
TEST(RunsDataViewTest, RunsReadAsOneAndTheMediumGoesOnAfterTheLast) {
    PatternMedium medium(16);
    KX::RunsDataView view(medium, {{3 * 512, 1024}, {512, 512}, {10 * 512, 700}});
    const std::string file = medium.bytes(3 * 512, 1024) + medium.bytes(512, 512) + medium.bytes(10 * 512, 700);
    const std::string after = medium.bytes(10 * 512 + 700, 16 * 512 - (10 * 512 + 700));
    EXPECT_EQ(view.getSize(), file.size() + after.size());
    EXPECT_EQ(readAt(view, 0, 1024), file.substr(0, 1024));
    EXPECT_EQ(readAt(view, 1000, 600), file.substr(1000, 600));  // across the first two runs
    EXPECT_EQ(readAt(view, 0, uint32_t(file.size())), file);       // across all three
    EXPECT_EQ(readAt(view, file.size() - 10, 30), file.substr(file.size() - 10) + after.substr(0, 20));
    EXPECT_EQ(readAt(view, view.getSize() - 4, 4), after.substr(after.size() - 4));
    EXPECT_EQ(readAt(view, view.getSize() - 4, 5), "null");
    // Runs past the medium are held to it.
    KX::RunsDataView clipped(medium, {{15 * 512, 2048}, {20 * 512, 512}});
    EXPECT_EQ(clipped.getSize(), 512u);
    EXPECT_EQ(readAt(clipped, 0, 512), medium.bytes(15 * 512, 512));
}

}  // namespace
