// The memory file and the C-stream file under the codecs, and the row cursor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"
#include "imaging/codecs/PicRowCursor.h"

namespace {

// Capacity is the next multiple of 65536 strictly above the size: 1 byte gives 65536, while
// exactly 65536 bytes give 131072.
TEST(PicMemFileTest, GrowsToTheNextMultipleOf64KiBAbove) {
    PicImage::PicMemFile file;
    ASSERT_TRUE(file.OpenBuffer());
    EXPECT_FALSE(file.OpenBuffer());
    const uint8_t byte = 1;
    EXPECT_EQ(file.Write(&byte, 1, 1), 1u);
    EXPECT_EQ(file.Capacity(), 65536);

    PicImage::PicMemFile exact;
    exact.OpenBuffer();
    std::vector<uint8_t> block(65536, 7);
    EXPECT_EQ(exact.Write(block.data(), 1, block.size()), block.size());
    EXPECT_EQ(exact.Capacity(), 131072);
    EXPECT_EQ(exact.Size(), 65536);
}

// Origins follow fseek: 0 is the start, 2 the end, and 3 is refused. A target below zero stops at
// 0, but one past the end is kept: 10 beyond the end of 4 bytes gives 14.
TEST(PicMemFileTest, SeekClampsAndMayPassTheEnd) {
    uint8_t data[4] = {1, 2, 3, 4};
    PicImage::PicMemFile file(data, 4);
    EXPECT_TRUE(file.Seek(-5, 0));
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_TRUE(file.Seek(10, 2));
    EXPECT_EQ(file.Tell(), 14);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.ErrorState(), 1);
    EXPECT_FALSE(file.Seek(0, 3));
    EXPECT_EQ(file.GetChar(), -1);
}

TEST(PicMemFileTest, ReadReturnsWholeElementsOfWhatIsLeft) {
    uint8_t data[10] = {};
    PicImage::PicMemFile file(data, 10);
    uint8_t out[12];
    // Ten bytes hold two whole elements of 4, so the count is 2, yet the position ends at 10, not
    // 8: the 2 leftover bytes are consumed as well.
    EXPECT_EQ(file.Read(out, 4, 3), 2u);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Read(out, 1, 1), 0u);
}

TEST(PicMemFileTest, CallersBufferIsReadInPlaceAndNeverFreed) {
    std::vector<uint8_t> data(100, 5);
    {
        PicImage::PicMemFile file(data.data(), 100);
        EXPECT_EQ(file.Buffer(false), data.data());
        // A new file starts at position 0, so without this seek the 3 bytes would overwrite the
        // first ones and the buffer would not have to grow.
        file.Seek(100, 0);
        const uint8_t more[3] = {9, 9, 9};
        EXPECT_EQ(file.Write(more, 1, 3), 3u);
        // Grown into a block of its own; the caller's bytes stay as they were.
        EXPECT_NE(file.Buffer(false), data.data());
        EXPECT_EQ(file.Size(), 103);
        EXPECT_EQ(file.Buffer(false)[0], 5);
    }
    EXPECT_EQ(data[99], 5);
}

TEST(PicMemFileTest, BytesSkippedBySeekingPastTheEndReadAsZero) {
    PicImage::PicMemFile file;
    file.OpenBuffer();
    file.Seek(5, 0);
    // The byte lands at offset 5, which makes the size 6; the gap at offsets 0 to 4 has to read as
    // zeros, not as leftover heap contents.
    EXPECT_TRUE(file.PutChar(0xAB));
    EXPECT_EQ(file.Size(), 6);
    file.Seek(0, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(file.GetChar(), 0);
    EXPECT_EQ(file.GetChar(), 0xAB);
}

TEST(PicMemFileTest, GetLineKeepsTheLineFeed) {
    uint8_t data[] = {'a', 'b', '\n', 'c'};
    PicImage::PicMemFile file(data, 4);
    char line[16];
    ASSERT_NE(file.GetLine(line, 16), nullptr);
    EXPECT_STREQ(line, "ab\n");
    // Only 'c' is left, with no line feed after it; this gives null, where std::fgets would return
    // the unfinished line.
    EXPECT_EQ(file.GetLine(line, 16), nullptr);
}

TEST(PicMemFileTest, DetachedBufferBelongsToTheCaller) {
    uint8_t* block = nullptr;
    {
        PicImage::PicMemFile file;
        file.OpenBuffer();
        file.PutChar('x');
        // Passing true hands the block over, so it outlives the file, and the caller must release
        // it with std::free, not delete[].
        block = file.Buffer(true);
    }
    EXPECT_EQ(block[0], 'x');
    std::free(block);
}

TEST(PicMemFileTest, WithoutBufferEverythingFails) {
    PicImage::PicMemFile file;
    uint8_t byte = 0;
    EXPECT_EQ(file.Write(&byte, 1, 1), 0u);
    EXPECT_FALSE(file.PutChar(1));
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(file.ErrorState(), -1);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_FALSE(file.Seek(0, 0));
}

TEST(PicIOFileTest, CallersStreamStaysOpen) {
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        PicImage::PicIOFile file(stream);
        EXPECT_EQ(file.Write("abcdef", 1, 6), 6u);
        EXPECT_EQ(file.Size(), 6);
        EXPECT_EQ(file.Tell(), 6);
        // Close reports success but leaves a stream it was handed open; the fseek and fgetc below
        // depend on that.
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(std::fseek(stream, 0, SEEK_SET), 0);
    EXPECT_EQ(std::fgetc(stream), 'a');
    std::fclose(stream);

    PicImage::PicIOFile none;
    EXPECT_EQ(none.Size(), -1);
    EXPECT_EQ(none.GetChar(), -1);
    EXPECT_TRUE(none.Close());
}

TEST(PicRowCursorTest, WalksTopToBottom) {
    PicImage::PicImage image(2, 3, 24);
    PicImage::PicRowCursor cursor(&image);
    EXPECT_EQ(cursor.CurrentRow(), image.GetRow(0));
    cursor.ToTop();
    EXPECT_EQ(cursor.CurrentRow(), image.GetRow(2));
    // Two 24-bit pixels take 6 bytes, padded to a multiple of 4: 8. Cutting the requested 100 to
    // that also keeps the copy within these 10 bytes.
    const uint8_t row[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    cursor.WriteRow(row, 100);  // limited to the stride of 8
    EXPECT_EQ(image.GetRow(2)[7], 8);
    EXPECT_TRUE(cursor.RowDown());
    EXPECT_TRUE(cursor.RowDown());
    EXPECT_EQ(cursor.CurrentRow(), image.GetRow(0));
    EXPECT_FALSE(cursor.RowDown());
    EXPECT_EQ(cursor.CurrentRow(), image.GetRow(0));
    cursor.SelectRow(3);
    EXPECT_EQ(cursor.CurrentRowNumber(), 0);
    EXPECT_EQ(cursor.RowAt(1), image.GetRow(1));
    uint8_t back[8] = {};
    // RowAt also moves the cursor, so the read that follows returns row 2, whose last byte was
    // written as 8. A length of -1 reads a full stride.
    cursor.RowAt(2);
    cursor.ReadRow(back, -1);
    EXPECT_EQ(back[7], 8);
}

TEST(PicRowCursorTest, ImageWithoutPixelsGivesNoRows) {
    PicImage::PicImage empty;
    PicImage::PicRowCursor cursor(&empty);
    cursor.ToTop();
    EXPECT_EQ(cursor.CurrentRow(), nullptr);
    EXPECT_FALSE(cursor.RowDown());
    cursor.WriteRow(reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_FALSE(cursor.IsValid());
}

}  // namespace
