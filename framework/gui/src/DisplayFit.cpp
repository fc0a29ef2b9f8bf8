/*
 * Tests the window's title strip against each display and returns the window untouched at the
 * first one showing enough of it. Failing that, a second pass picks the display sharing the
 * largest area with the whole window and centres it there.
 */
#include "gui/DisplayFit.h"

#include <algorithm>
#include <cstdint>

namespace Application {

namespace {

// Sums in 64 bits: a stored placement may hold any int.
int64_t end(int start, int length) { return int64_t{start} + length; }

int64_t overlap(const Rect& a, const Rect& b) {
    // Rectangles that lie apart give a negative extent; both are tested because two negatives
    // would multiply to a positive area.
    const int64_t w = std::min(end(a.x, a.width), end(b.x, b.width)) - std::max(a.x, b.x);
    const int64_t h = std::min(end(a.y, a.height), end(b.y, b.height)) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

Rect fitOntoDisplays(const Rect& window, const std::vector<Rect>& displays) {
    if (displays.empty()) return window;
    const Rect title{window.x, window.y, std::max(window.width, 64), 32};
    for (const Rect& display : displays) {
        const Rect visible{std::max(title.x, display.x), std::max(title.y, display.y), 0, 0};
        // The limit is an area, 64 * 32 = 2048 pixels: 100 visible columns of full height (3200)
        // pass, 50 (1600) do not.
        const int64_t shared = overlap(title, display);
        // Enough of the title bar to grab the window.
        if (shared >= int64_t{64} * std::min(32, title.height) && end(visible.y, 8) <= end(display.y, display.height))
            return window;
    }
    const Rect* best = &displays.front();
    // Starting at -1 lets the first display win even with no overlap; ties keep the earlier one.
    int64_t bestOverlap = -1;
    for (const Rect& display : displays) {
        const int64_t shared = overlap(window, display);
        if (shared > bestOverlap) {
            bestOverlap = shared;
            best = &display;
        }
    }
    Rect placed = window;
    placed.width = std::min(window.width, best->width);
    placed.height = std::min(window.height, best->height);
    // An 800x600 window on a 1920x1080 display at 0,0 lands at 560,240.
    placed.x = best->x + (best->width - placed.width) / 2;
    placed.y = best->y + (best->height - placed.height) / 2;
    return placed;
}

}  // namespace Application
