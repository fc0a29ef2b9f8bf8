/*
 * Decides where a window goes so that it can be reached on the displays present. A window whose
 * title bar shows well enough stays put, and any other is shrunk if needed and centred on the
 * display it overlaps most.
 */
#include "recovery-ui/DisplayFit.h"

#include <algorithm>

namespace KXUI {

namespace {

long overlap(const Rect& a, const Rect& b) {
    const long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

Rect fitOntoDisplays(const Rect& window, const std::vector<Rect>& displays) {
    if (displays.empty()) return window;
    const Rect title{window.x, window.y, std::max(window.width, 64), 32};
    for (const Rect& display : displays) {
        const Rect visible{std::max(title.x, display.x), std::max(title.y, display.y), 0, 0};
        // The title strip is 32 high, so 64 * 32 = 2048 shared pixels are needed, and it must
        // begin at least 8 pixels above the display's bottom edge.
        const long shared = overlap(title, display);
        // Enough of the title bar to grab the window.
        if (shared >= 64L * std::min(32, title.height) && visible.y + 8 <= display.y + display.height) return window;
    }
    const Rect* best = &displays.front();
    // Starting at -1 lets the first display win when none overlaps.
    long bestOverlap = -1;
    for (const Rect& display : displays) {
        const long shared = overlap(window, display);
        if (shared > bestOverlap) {
            bestOverlap = shared;
            best = &display;
        }
    }
    Rect placed = window;
    placed.width = std::min(window.width, best->width);
    placed.height = std::min(window.height, best->height);
    placed.x = best->x + (best->width - placed.width) / 2;
    placed.y = best->y + (best->height - placed.height) / 2;
    return placed;
}

}  // namespace KXUI
