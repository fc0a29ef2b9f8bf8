/*
 * Measures two document formats: RTF by matching braces until the outermost group closes, and CHM
 * by following an offset in its header to a stored size.
 */
#include "fileinf/DocumentSizes.h"

#include "fileinf/DataView.h"

namespace FileInf {

namespace {

constexpr uint32_t pieceSize = 512;
// The count is 32-bit; stop a piece short of wrapping.
constexpr uint64_t scanLimit = (uint64_t(1) << 32) - pieceSize;

uint64_t le64(const uint8_t* p) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

}  // namespace

uint64_t measureRTF(Utils::DataView& view, bool* closed) {
    if (closed) *closed = false;
    uint64_t position = 0;
    int32_t depth = 0;
    bool escaped = false;
    const uint8_t* piece = nullptr;
    while (position < scanLimit) {
        if (position % pieceSize == 0) {
            piece = Utils::DataView::fetch(view, pieceSize, position);
            if (!piece) break;
        }
        const uint8_t byte = piece[position % pieceSize];
        // RTF is plain 7-bit text, so a zero or high byte ends the scan and is not counted.
        if (byte >= 0x80 || byte == 0) break;
        ++position;
        if (byte == '\\') {
            // Toggling makes a pair of backslashes cancel out: the brace in \\{ counts, the one in
            // \{ does not.
            escaped = !escaped;
            continue;
        }
        if (byte == '{' && !escaped) ++depth;
        if (byte == '}' && !escaped && --depth == 0) {
            if (closed) *closed = true;
            break;
        }
        escaped = false;
    }
    return position;
}

uint64_t readCHMFileSize(Utils::DataView& view) {
    // The 64-bit value at 56 is the section's offset; the file size lies 8 bytes into that
    // section.
    const uint64_t section = le64(Utils::DataView::fetchExact(view, 8, 56));
    return le64(Utils::DataView::fetchExact(view, 8, section + 8));
}

}  // namespace FileInf
