// The selection mask: width x height bytes in the order of the pixel rows,
// non-zero inside. Every change recomputes the bounding box.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

namespace {

// Box order is left, top, right, bottom. The values are inverted on purpose, left at the width and
// right at 0, so that a loop over the box does nothing.
void emptyBox(int32_t box[4], int32_t width, int32_t height) {
    box[0] = width;
    box[1] = 0;
    box[2] = 0;
    box[3] = height;
}

}  // namespace

// Starts from an empty mask: any earlier selection is freed first, even when there is no image and
// the call fails. The zeroed buffer means that nothing is selected.
bool PicImage::SelectionCreate() {
    SelectionDelete();
    if (!dib) return false;
    selection = static_cast<uint8_t*>(std::calloc(size_t(GetWidth()) * GetHeight(), 1));
    return selection != nullptr;
}

void PicImage::SelectionDelete() {
    std::free(selection);
    selection = nullptr;
    emptyBox(info.selectionBox, header.width, header.height);
}

// Takes the pixel bytes of an 8-bit grey image of the same size as selection levels, replacing the
// mask.
bool PicImage::SelectionSet(const PicImage& grey) {
    if (!grey.IsGreyScale() || grey.GetWidth() != GetWidth() || grey.GetHeight() != GetHeight()) {
        SetLastError("PicImage::SelectionSet: wrong width or height, or image is not gray scale");
        return false;
    }
    // The result is checked through the pointer just below, together with the source's bits.
    if (!selection) SelectionCreate();
    if (!selection || !grey.GetBits()) {
        SetLastError("PicImage::SelectionSet: null pointer");
        return false;
    }
    // Copied row by row because the mask has no padding between rows, which image rows may have.
    for (int32_t y = 0; y < header.height; ++y)
        std::memcpy(selection + size_t(y) * GetWidth(), grey.GetRow(y), GetWidth());
    RecomputeSelectionBox();
    return true;
}

// Scans the whole mask, so each change costs width x height steps. Selected pixels (2, 4) and (4,
// 8) give left 2, top 9, right 5, bottom 4.
void PicImage::RecomputeSelectionBox() {
    int32_t* box = info.selectionBox;
    emptyBox(box, header.width, header.height);
    if (!selection) return;
    // left and bottom inclusive, right and top one past.
    box[1] = 0;
    box[3] = header.height;
    int32_t left = header.width, right = 0, bottom = header.height, top = 0;
    for (int32_t y = 0; y < header.height; ++y) {
        const uint8_t* row = selection + size_t(y) * GetWidth();
        for (int32_t x = 0; x < header.width; ++x) {
            if (!row[x]) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            bottom = std::min(bottom, y);
            top = std::max(top, y + 1);
        }
    }
    // right is at least 1 once a pixel was found, so 0 means an empty mask and the empty box
    // stays.
    if (right == 0) return;
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
}

void PicImage::SelectionGetBox(int32_t box[4]) const { std::memcpy(box, info.selectionBox, sizeof info.selectionBox); }

// Sets one level everywhere, so the box is known without a scan. Level 0 keeps the mask with
// nothing selected, unlike SelectionDelete, after which SelectionIsInside accepts every point.
bool PicImage::SelectionClear(uint8_t level) {
    if (!selection) return false;
    std::memset(selection, level, size_t(GetWidth()) * GetHeight());
    if (level) {
        info.selectionBox[0] = 0;
        info.selectionBox[1] = header.height;
        info.selectionBox[2] = header.width;
        info.selectionBox[3] = 0;
    } else {
        emptyBox(info.selectionBox, header.width, header.height);
    }
    return true;
}

// Corners may come in either order and are cut to the image. Left and bottom are included, right
// and top are not: left 8 and right 3 set columns 3 to 7. Level 0 takes the rectangle out of the
// selection.
bool PicImage::SelectionAddRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t level) {
    if (!selection && !SelectionCreate()) return false;
    if (left > right) std::swap(left, right);
    if (bottom > top) std::swap(bottom, top);
    left = std::max(left, 0);
    bottom = std::max(bottom, 0);
    right = std::min(right, header.width);
    top = std::min(top, header.height);
    for (int32_t y = bottom; y < top; ++y)
        for (int32_t x = left; x < right; ++x) selection[size_t(y) * GetWidth() + size_t(x)] = level;
    RecomputeSelectionBox();
    return true;
}

bool PicImage::SelectionAddColor(RGBQuad colour, uint8_t level) {
    if (!selection && !SelectionCreate()) return false;
    for (int32_t y = 0; y < header.height; ++y)
        for (int32_t x = 0; x < header.width; ++x) {
            RGBQuad c = GetPixelColorUnchecked(x, y);
            // Alpha is cleared on both sides so that the comparison looks at the colour alone.
            c.reserved = colour.reserved = 0;
            if (c == colour) selection[size_t(y) * GetWidth() + size_t(x)] = level;
        }
    RecomputeSelectionBox();
    return true;
}

bool PicImage::SelectionInvert() {
    if (!selection) return false;
    const size_t bytes = size_t(GetWidth()) * GetHeight();
    // Levels are mirrored, not switched: 0 becomes 255, but 100 becomes 155 and stays selected.
    // Just 255 turns into unselected.
    for (size_t i = 0; i < bytes; ++i) selection[i] = uint8_t(255 - selection[i]);
    RecomputeSelectionBox();
    return true;
}

// Needs a mask in the source and equal sizes; otherwise the current selection is left as it was.
bool PicImage::SelectionCopy(const PicImage& from) {
    if (!from.selection || from.GetWidth() != GetWidth() || from.GetHeight() != GetHeight()) return false;
    if (!selection && !SelectionCreate()) return false;
    std::memcpy(selection, from.selection, size_t(GetWidth()) * GetHeight());
    RecomputeSelectionBox();
    return true;
}

bool PicImage::SelectionFlip() {
    if (!selection) return false;
    const size_t width = GetWidth();
    // Swaps rows from both ends toward the middle. With 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (uint32_t top = 0, bottom = GetHeight() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(selection + top * width, selection + (top + 1) * width, selection + bottom * width);
    RecomputeSelectionBox();
    return true;
}

bool PicImage::SelectionMirror() {
    if (!selection) return false;
    const size_t width = GetWidth();
    for (uint32_t y = 0; y < GetHeight(); ++y) std::reverse(selection + y * width, selection + (y + 1) * width);
    RecomputeSelectionBox();
    return true;
}

// Without a mask there is no restriction, so the answer is true even for points outside the image.
// With one, the bounds test must come first to protect the index.
bool PicImage::SelectionIsInside(int32_t x, int32_t y) const {
    if (!selection) return true;
    return IsInside(x, y) && selection[size_t(y) * GetWidth() + size_t(x)] != 0;
}

}  // namespace PicImage
