#pragma once
// The arithmetic of the device and operation rows, apart from drawing.
#include <cstdint>

namespace QZMRows {

// Measures of a device row. Every field starts at 0; a measure the definition
// holds with another type arrives as -1.
struct DeviceRowMeasures {
    int32_t itemHeight = 0;
    int32_t iconWidth = 0;
    int32_t lineCount = 0;
    int32_t verticalTextBorder = 0;
    int32_t horizontalTextBorder = 0;
};

struct OperationRowMeasures {
    int32_t itemHeight = 0;
    int32_t iconWidth = 0;
    int32_t verticalSpace = 0;
    int32_t horizontalSpace = 0;
};

// Top of text line `index` (from 0) of a row: the first line at the top
// border, the last at the bottom border, the others spread evenly between.
int32_t lineOffset(const DeviceRowMeasures& measures, int32_t index, int32_t lineHeight);

// Offset that centres a picture of `size` in `room` pixels (truncated toward
// zero); negative when it does not fit, and then it is not drawn.
int32_t iconOffset(int32_t room, int32_t size);

// The done part of a progress bar `width` pixels wide; progress is clamped to 0..1.
int32_t progressDoneWidth(int32_t width, float progress);

}  // namespace QZMRows
