#include "diagnosticsapp/RowGeometry.h"

#include <cmath>

namespace QZMRows {

int32_t lineOffset(const DeviceRowMeasures& m, int32_t index, int32_t lineHeight) {
    if (index <= 0) return m.verticalTextBorder;
    if (index == m.lineCount - 1) return m.itemHeight - m.verticalTextBorder - lineHeight;
    if (m.lineCount < 2) return m.verticalTextBorder;
    const float gap = static_cast<float>(m.itemHeight - 2 * m.verticalTextBorder - m.lineCount * lineHeight) /
                      static_cast<float>(m.lineCount - 1);
    return static_cast<int32_t>((static_cast<float>(lineHeight) + gap) * static_cast<float>(index) +
                                static_cast<float>(m.verticalTextBorder));
}

int32_t iconOffset(int32_t room, int32_t size) {
    return (room - size) / 2;
}

int32_t progressDoneWidth(int32_t width, float progress) {
    if (width <= 0 || !(progress > 0.0f)) return 0;  // NaN counts as nothing done
    if (progress >= 1.0f) return width;
    return static_cast<int32_t>(static_cast<float>(width) * progress);
}

}  // namespace QZMRows
