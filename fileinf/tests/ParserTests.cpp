#include <gtest/gtest.h>

#include <stdexcept>

#include "MemoryDataView.h"
#include "fileinf/Parser.h"

using FileInf::Parser;
using FileInfTest::countingBytes;
using FileInfTest::MemoryDataView;
using ::ftCount;
using ::ftPNG;

namespace {

// Reads `readLength` bytes at `readAt` (a required read), then reports what
// it was told to.
class ProbeParser : public Parser {
public:
    using Parser::Parser;
    uint64_t readAt = 0;
    uint32_t readLength = 1;
    int result = prEndFound;
    uint64_t endOffset = 0;
    bool throwInReset = false;
    // What doParse saw of the results when it started.
    uint32_t typeAtStart = 0;
    uint64_t endAtStart = 1;
    int resets = 0;

protected:
    int doParse() override {
        typeAtStart = m_fileType;
        endAtStart = m_endOffset;
        Utils::DataView::fetchExact(*this, readLength, readAt);
        m_fileType = ftPNG;
        if (result == prEndFound) m_endOffset = endOffset;
        return result;
    }
    void reset() override {
        ++resets;
        if (throwInReset) throw std::logic_error("reset");
    }
};

}  // namespace

TEST(Parser, RangeIsCutToTheViewsSize) {
    MemoryDataView view(countingBytes(4096), 512, 4096);
    const struct {
        uint64_t begin, end, blockCount;
    } cases[] = {
        {0, ~uint64_t(0), 8}, {1000, ~uint64_t(0), 7}, {0, 100000, 8}, {100, 612, 1},
        {5000, ~uint64_t(0), 0},  // begin past the view: empty, not a wrapped size
        {3000, 2000, 0},
    };
    for (const auto& c : cases) {
        ProbeParser parser(&view, c.begin, c.end);
        EXPECT_EQ(parser.getBlockCount(), c.blockCount) << c.begin << " " << c.end;
        EXPECT_EQ(parser.getEnd(), std::min<uint64_t>(c.end, 4096));
    }
}

TEST(Parser, ResultsAndFlags) {
    MemoryDataView view(countingBytes(4096), 512, 4096);
    ProbeParser parser(&view, 1000, ~uint64_t(0));
    parser.endOffset = 77;
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prEndFound);
    EXPECT_EQ(parser.getEndOffset(), 77u);
    EXPECT_EQ(parser.getFileType(), uint32_t(ftPNG));
    EXPECT_TRUE(parser.wantsMetadata() && parser.wantsFileType() && parser.wantsEndOffset());

    // A second parse starts from scratch.
    parser.result = Parser::prNoEndMark;
    EXPECT_EQ(parser.parse(Parser::pfEndOffset), Parser::prNoEndMark);
    EXPECT_EQ(parser.typeAtStart, uint32_t(ftCount));
    EXPECT_EQ(parser.endAtStart, 0u);
    EXPECT_EQ(parser.getEndOffset(), 0u);
    EXPECT_FALSE(parser.wantsMetadata());
    EXPECT_FALSE(parser.wantsFileType());
    EXPECT_TRUE(parser.wantsEndOffset());
    EXPECT_EQ(parser.resets, 2);
}

TEST(Parser, ReadPastTheViewIsNotThisFormat) {
    MemoryDataView view(countingBytes(4096), 512, 4096);
    ProbeParser parser(&view, 4000, ~uint64_t(0));
    // The window is 96 bytes rounded up to one block: reads up to 512 are
    // padded with zeros past the view's end, anything further fails.
    parser.readAt = 90;
    parser.readLength = 10;
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prEndFound);
    parser.readAt = 505;
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prNotThisFormat);
}

TEST(Parser, OnlyAnExceptionFromResetReachesTheCaller) {
    MemoryDataView view(countingBytes(512), 512, 512);
    ProbeParser parser(&view, 0, ~uint64_t(0));
    parser.throwInReset = true;
    EXPECT_THROW(parser.parse(Parser::pfAll), std::logic_error);
}
