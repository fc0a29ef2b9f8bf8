/*
 * Walks an image's pixel rows through a row pointer kept in step with the row number, row 0 being
 * the lowest in the picture, and copies raw row bytes in or out, bounded by the row stride.
 */
#include "imaging/codecs/PicRowCursor.h"

#include <cstring>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

PicRowCursor::PicRowCursor(PicImage* image) : m_image(image), m_row(image ? image->GetBits() : nullptr) {}

void PicRowCursor::ToTop() {
    if (!m_image || !m_image->GetBits()) return;
    m_y = int32_t(m_image->GetHeight()) - 1;
    m_row = m_image->GetRow(m_y);
}

bool PicRowCursor::RowDown() {
    if (m_y - 1 < 0 || !m_row) return false;
    --m_y;
    m_row -= m_image->GetEffectiveWidth();
    return true;
}

// A row out of range leaves the cursor where it was, so RowAt then returns the row selected
// before.
void PicRowCursor::SelectRow(int32_t y) {
    if (!m_image || !m_image->GetBits() || y < 0 || y >= int32_t(m_image->GetHeight())) return;
    m_y = y;
    m_row = m_image->GetRow(y);
}

uint8_t* PicRowCursor::RowAt(int32_t y) {
    SelectRow(y);
    return m_row;
}

// Counts below 0 or above the stride mean the whole row.
int32_t PicRowCursor::limit(int32_t n) const {
    const int32_t stride = int32_t(m_image->GetEffectiveWidth());
    return n < 0 || n > stride ? stride : n;
}

void PicRowCursor::WriteRow(const uint8_t* source, int32_t n) {
    if (!m_row || !source || n == 0) return;
    n = limit(n);
    if (n >= 1) std::memcpy(m_row, source, size_t(n));
}

void PicRowCursor::ReadRow(uint8_t* destination, int32_t n) const {
    if (!m_row || !destination || n == 0) return;
    n = limit(n);
    if (n >= 1) std::memcpy(destination, m_row, size_t(n));
}

bool PicRowCursor::IsValid() const { return m_image && m_image->IsInside(m_x, m_y); }

}  // namespace PicImage
