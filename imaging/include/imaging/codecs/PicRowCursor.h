#pragma once
// A cursor over the bottom-up pixel rows of an image object, through which
// codecs read and write rows. Row 0 is the first row in memory (the bottom
// of the picture); the stride is the image's row size. The cursor never
// points outside the rows; the image must outlive it and keep its pixels.
#include <cstdint>

namespace PicImage {

class PicImage;

class PicRowCursor {
public:
    explicit PicRowCursor(PicImage* image);

    // The top row of the picture (row height - 1).
    void ToTop();
    // One row towards the bottom; false (and no move) below row 0.
    bool RowDown();
    // Moves to row y when 0 <= y < height, else stays.
    void SelectRow(int32_t y);
    uint8_t* RowAt(int32_t y);
    uint8_t* CurrentRow() const { return m_row; }
    int32_t CurrentRowNumber() const { return m_y; }
    // Copies n bytes (at most the stride; negative means the stride).
    void WriteRow(const uint8_t* source, int32_t n);
    void ReadRow(uint8_t* destination, int32_t n) const;
    void SetColumn(int32_t x) { m_x = x; }
    bool IsValid() const;

private:
    int32_t limit(int32_t n) const;

    PicImage* m_image;
    int32_t m_y = 0;
    int32_t m_x = 0;
    uint8_t* m_row = nullptr;
};

}  // namespace PicImage
