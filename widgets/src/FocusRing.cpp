#include "widgets/FocusRing.h"

#include <vector>

#include <wx/image.h>

namespace WXUtils {

namespace {

constexpr unsigned char kOpaque = 128;
// How far inside the edge the mark lies.
constexpr int kInset = 2;

// The dashed line `kInset` pixels inside the border of the `inside` pixels
// (row by row, width x height).
wxBitmap ringInside(int width, int height, const std::vector<bool>& inside) {
    const auto in = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && inside[size_t(y) * width + x];
    };
    // Inside by at least `d` pixels in the four directions and diagonals.
    const auto depth = [&](int x, int y, int d) {
        return in(x - d, y) && in(x + d, y) && in(x, y - d) && in(x, y + d) && in(x - d, y - d) &&
               in(x + d, y - d) && in(x - d, y + d) && in(x + d, y + d);
    };
    wxImage ring(width, height);
    ring.InitAlpha();
    unsigned char* alpha = ring.GetAlpha();
    std::fill(alpha, alpha + size_t(width) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!depth(x, y, kInset) || depth(x, y, kInset + 1)) continue;
            // Dashes of three pixels along the line, white between them.
            const bool accent = (x + y) / 3 % 2 == 0;
            ring.SetRGB(x, y, accent ? 0x2A : 0xFF, accent ? 0x6F : 0xFF, accent ? 0x97 : 0xFF);
            alpha[size_t(y) * width + x] = 255;
        }
    }
    return wxBitmap(ring);
}

}  // namespace

wxBitmap makeFocusRing(const wxBitmap& picture) {
    if (!picture.IsOk()) return wxBitmap();
    const wxImage image = picture.ConvertToImage();
    const int width = image.GetWidth(), height = image.GetHeight();
    std::vector<bool> inside(size_t(width) * height, true);
    if (image.HasAlpha() || image.HasMask()) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                inside[size_t(y) * width + x] = image.HasAlpha() ? image.GetAlpha(x, y) >= kOpaque
                                                                 : !image.IsTransparent(x, y);
    }
    return ringInside(width, height, inside);
}

wxBitmap makeFocusRing(const wxSize& size) {
    if (size.x <= 0 || size.y <= 0) return wxBitmap();
    return ringInside(size.x, size.y, std::vector<bool>(size_t(size.x) * size.y, true));
}

}  // namespace WXUtils
