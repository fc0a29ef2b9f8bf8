/*
 * Computes the layout of rows: the offsets of text lines and icons, the filled part of a progress
 * bar, the breaking of text to a width and the height a row needs. The functions share no state.
 * wrapLines cuts the text at line breaks and passes each paragraph to wrapParagraph, which
 * measures candidate lines through the caller's callback.
 */
#include "diagnosticsapp/RowGeometry.h"

#include <algorithm>
#include <cmath>

namespace QZMRows {

// Pins the first line to the top border and the last to the bottom one, and spreads the rest
// evenly. With height 60, border 5 and three lines of 10, the gap is (60 - 10 - 30) / 2 = 10, so
// the offsets are 5, 25 and 45.
int32_t lineOffset(const DeviceRowMeasures& m, int32_t index, int32_t lineHeight) {
    if (index <= 0) return m.verticalTextBorder;
    if (index == m.lineCount - 1) return m.itemHeight - m.verticalTextBorder - lineHeight;
    // Keeps a count of one from dividing by zero below.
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

namespace {

// Length of the UTF-8 character that starts at `at`.
size_t characterLength(const std::string& text, size_t at) {
    // Starts at one so that a stray continuation byte still moves the caller forward.
    size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
    return length;
}

// Appends the lines of one paragraph (no line breaks in it).
void wrapParagraph(const std::string& text, int32_t width, const TextMeasure& measure,
                   std::vector<std::string>& lines) {
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t blank = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, blank - at);
        const std::string joined = line.empty() ? word : line + " " + word;
        if (measure(joined) <= width) {
            line = joined;
        } else {
            if (!line.empty()) lines.push_back(line);
            line.clear();
            if (measure(word) <= width) {
                line = word;
                at = blank + 1;
                continue;
            }
            // A word wider than the line goes over as many lines as it needs.
            for (size_t c = 0; c < word.size();) {
                const size_t length = characterLength(word, c);
                const std::string longer = line + word.substr(c, length);
                // A single character wider than the width is still placed, alone on its line;
                // without the empty test an empty line would be added before it.
                if (!line.empty() && measure(longer) > width) {
                    lines.push_back(line);
                    line = word.substr(c, length);
                } else {
                    line = longer;
                }
                c += length;
            }
        }
        at = blank + 1;
    }
    // Runs for an empty paragraph too, so "a\n\nb" keeps its blank middle line.
    lines.push_back(line);
}

}  // namespace

std::vector<std::string> wrapLines(const std::string& text, int32_t width, const TextMeasure& measure) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', at), text.size());
        wrapParagraph(text.substr(at, end - at), width, measure, lines);
        if (end == text.size()) break;
        at = end + 1;
    }
    return lines;
}

int32_t operationRowHeight(const OperationRowMeasures& m, int32_t headerLines, int32_t statusLines,
                           int32_t lineHeight) {
    // With a space of 4 and three lines of 15 the text needs 12 + 45 = 57, which beats an item
    // height of 48.
    const int32_t text = 3 * m.verticalSpace + (headerLines + statusLines) * lineHeight;
    return std::max(m.itemHeight, text);
}

}  // namespace QZMRows
