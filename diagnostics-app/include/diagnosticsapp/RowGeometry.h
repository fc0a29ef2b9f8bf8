#pragma once
// The arithmetic of the device and operation rows, apart from drawing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// `text` (UTF-8) cut into lines no wider than `width` pixels as `measure`
// tells: at a blank where a line can end there (the blank goes), inside a word
// only where the word alone is wider, at a character boundary; a line break in
// the text starts a new line. No other character is lost: a line holds at
// least one character, however narrow `width` is. An empty text is one empty
// line.
using TextMeasure = std::function<int32_t(const std::string& text)>;
std::vector<std::string> wrapLines(const std::string& text, int32_t width, const TextMeasure& measure);

// Height of an operation row whose header takes `headerLines` and whose
// status `statusLines` lines of `lineHeight` pixels: the vertical space above,
// between and below them, and never less than the item height.
int32_t operationRowHeight(const OperationRowMeasures& measures, int32_t headerLines, int32_t statusLines,
                           int32_t lineHeight);

}  // namespace QZMRows
