// The focus mark follows the picture's opaque shape, two pixels inside it.
#include "widgets/FocusRing.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <cmath>
#include <cstring>

#include "WidgetFixtures.h"
#include "testsupport/GuiSession.h"

namespace {

// A disc of radius r in a (2r + 1)-pixel square, transparent around it.
wxBitmap disc(int r) {
    wxImage image(2 * r + 1, 2 * r + 1);
    image.InitAlpha();
    for (int y = 0; y <= 2 * r; ++y)
        for (int x = 0; x <= 2 * r; ++x) {
            image.SetRGB(x, y, 0x20, 0x60, 0x90);
            image.SetAlpha(x, y, std::hypot(x - r, y - r) <= r ? 255 : 0);
        }
    return wxBitmap(image);
}

TEST(FocusRingTest, FollowsARoundPictureInsideItsEdge) {
    KX_REQUIRE_GUI();
    const int r = 30;
    const wxImage ring = WXUtils::makeFocusRing(disc(r)).ConvertToImage();
    ASSERT_TRUE(ring.HasAlpha());
    int marked = 0;
    for (int y = 0; y <= 2 * r; ++y)
        for (int x = 0; x <= 2 * r; ++x) {
            if (ring.GetAlpha(x, y) == 0) continue;
            ++marked;
            const double distance = std::hypot(x - r, y - r);
            EXPECT_GE(distance, r - 5) << x << "," << y << " too far inside";
            EXPECT_LE(distance, r - 1.5) << x << "," << y << " on or past the edge";
        }
    // A line once around: about the circumference, not a filled area.
    EXPECT_GT(marked, int(2 * 3.14 * (r - 4)));
    EXPECT_LT(marked, int(2 * 3.14 * r * 2));
    EXPECT_EQ(ring.GetAlpha(3, 3), 0) << "the square's corner stays clear";
}

TEST(FocusRingTest, OpaquePictureGetsAFrameInsideItsBorder) {
    KX_REQUIRE_GUI();
    const wxImage ring = WXUtils::makeFocusRing(GuiSession::solidBitmap(40, 20, *wxRED)).ConvertToImage();
    for (const auto& [x, y] : {std::pair{2, 10}, std::pair{37, 10}, std::pair{20, 2}, std::pair{20, 17}})
        EXPECT_EQ(ring.GetAlpha(x, y), 255) << x << "," << y;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 10}, std::pair{20, 10}, std::pair{3, 10}})
        EXPECT_EQ(ring.GetAlpha(x, y), 0) << x << "," << y;
    EXPECT_FALSE(WXUtils::makeFocusRing(wxBitmap()).IsOk());

    // A plain rectangle gets the same frame as an opaque picture of its size.
    const wxImage plain = WXUtils::makeFocusRing(wxSize(40, 20)).ConvertToImage();
    ASSERT_TRUE(plain.HasAlpha());
    EXPECT_EQ(0, std::memcmp(plain.GetAlpha(), ring.GetAlpha(), 40 * 20));
    EXPECT_EQ(0, std::memcmp(plain.GetData(), ring.GetData(), 40 * 20 * 3));
    EXPECT_FALSE(WXUtils::makeFocusRing(wxSize(0, 20)).IsOk());
}

}  // namespace
