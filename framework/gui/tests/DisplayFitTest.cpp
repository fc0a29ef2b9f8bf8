// A restored placement is kept where its title bar can be grabbed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/DisplayFit.h"

using Application::Rect;
using Application::fitOntoDisplays;

TEST(DisplayFit, PlacementsOffEveryDisplayMoveOntoOne) {
    const Rect left{0, 0, 1280, 1024};
    // Starts where left ends, so the window at x = 1400 lies on this display and on none once only
    // left remains.
    const Rect right{1280, 0, 1920, 1080};
    struct Case {
        const char* what;
        Rect window;
        std::vector<Rect> displays;
        Rect expected;
    };
    // A window whose title cannot be reached is centred on the first display: 800x600 on 1280x1024
    // gives x = (1280 - 800) / 2 = 240 and y = (1024 - 600) / 2 = 212. One that is also too large
    // is cut to the display, so 2000x1500 becomes 1280x1024 at (0, 0). Size alone changes nothing
    // while the title is reachable, and an empty display list returns the window as it came.
    const Case cases[] = {
        {"on the screen", {100, 100, 800, 600}, {left}, {100, 100, 800, 600}},
        {"partly off but the title is reachable", {900, 600, 800, 600}, {left}, {900, 600, 800, 600}},
        {"on a second display", {1400, 50, 800, 600}, {left, right}, {1400, 50, 800, 600}},
        {"on a display that is gone", {1400, 50, 800, 600}, {left}, {240, 212, 800, 600}},
        {"above the screen", {100, -700, 800, 600}, {left}, {240, 212, 800, 600}},
        {"far away, two displays", {5000, 5000, 800, 600}, {left, right}, {240, 212, 800, 600}},
        {"larger than the screen", {-3000, 0, 2000, 1500}, {left}, {0, 0, 1280, 1024}},
        {"no displays known", {5000, 5000, 800, 600}, {}, {5000, 5000, 800, 600}},
        // Stored placements at the ends of int: no sum may overflow.
        {"at the largest position", {INT32_MAX, INT32_MAX, 800, 600}, {left}, {240, 212, 800, 600}},
        {"largest position and size", {INT32_MAX, 0, INT32_MAX, INT32_MAX}, {left, right}, {0, 0, 1280, 1024}},
        {"largest size", {100, 100, INT32_MAX, INT32_MAX}, {left}, {100, 100, INT32_MAX, INT32_MAX}},
        {"smallest position", {INT32_MIN, INT32_MIN, 800, 600}, {left}, {240, 212, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect placed = fitOntoDisplays(c.window, c.displays);
        EXPECT_EQ(placed, c.expected) << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
    }
}
