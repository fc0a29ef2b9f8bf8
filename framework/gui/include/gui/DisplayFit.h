#pragma once
// Keeps a restored window on a screen: a placement stored on a display that is
// gone (or a screen that got smaller) would open the window where nobody can
// see it.
#include <vector>

namespace Application {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// `window` unchanged when its title area (the top 32 pixels, at least 64 wide)
// is on one of the displays' work areas; otherwise moved (size kept, shrunk to
// fit) so that it is centred on the display it overlaps most, else the first.
// Unchanged without displays.
Rect fitOntoDisplays(const Rect& window, const std::vector<Rect>& displays);

}  // namespace Application
