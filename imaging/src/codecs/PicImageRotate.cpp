// Rotation by any angle (nearest source pixel, or sampled), shear and
// radial warp of the image object.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/codecs/PicFloatPoint.h"
#include "imaging/codecs/PicImage.h"

namespace PicImage {

// Works backwards: the source corners are rotated to size the new image, then each target pixel is
// mapped back to one source pixel, so the result has no holes. The pixels go to destination when
// one is given, else they replace this image; a refused size or failed allocation returns before
// either is replaced.
bool PicImage::RotateByAngle(float angle, PicImage* destination) {
    if (!dib) return false;
    // acos(0) is a quarter turn in radians, so 90 degrees gives a = -pi/2, c near 0 and s = -1. A
    // 4 x 2 image then spans x 0 to 2 and y -4 to 0, which makes the result 2 x 4.
    const double a = -double(angle) * std::acos(0.0) / 90.0;
    const double c = std::cos(a), s = std::sin(a);
    const int32_t W = header.width, H = header.height;
    const float cornersX[4] = {0, float(W), 0, float(W)}, cornersY[4] = {0, 0, float(H), float(H)};
    float left = 0, top = 0, right = 0, bottom = 0;
    for (int k = 0; k < 4; ++k) {
        const float x = float(cornersX[k] * c - cornersY[k] * s), y = float(cornersX[k] * s + cornersY[k] * c);
        if (k == 0 || x < left) left = x;
        if (k == 0 || x > right) right = x;
        if (k == 0 || y < top) top = y;
        if (k == 0 || y > bottom) bottom = y;
    }
    const double newWidth = std::floor(0.5 + right - left), newHeight = std::floor(0.5 + bottom - top);
    // Written as a negated "all in range" test so that a NaN size, from a NaN angle, is refused
    // too. The upper bounds keep the later casts to 32-bit integers in range.
    if (!(newWidth >= 1 && newHeight >= 1 && newWidth <= 0x7FFFFFFF && newHeight <= 0x7FFFFFFF)) {
        SetLastError("PICIMAGE_MAX_MEMORY exceeded");
        return false;
    }
    PicImage work;
    if (!makeWorkingImage(work, header.bitCount, uint32_t(newWidth), uint32_t(newHeight))) return false;
    if (alpha) {
        if (!work.AlphaCreate()) return false;
        work.AlphaSet(uint8_t(0));
    }
    const int32_t firstX = int32_t(left), lastX = int32_t(right), firstY = int32_t(top), lastY = int32_t(bottom);
    const bool indexed = header.bitCount < 24;
    for (int32_t y = firstY; y <= lastY; ++y) {
        info.progress = int32_t(100.0 * (y - firstY) / newHeight);
        if (info.escape) break;
        for (int32_t x = firstX; x <= lastX; ++x) {
            // The inverse rotation, with the signs of the s terms swapped. In the 4 x 2 example at
            // 90 degrees, target x = 1, y = -3 reads source column 3, row 1.
            const int32_t ox = int32_t(x * c + y * s + 0.5), oy = int32_t(y * c - x * s + 0.5);
            const int32_t nx = x - firstX, ny = y - firstY;
            if (indexed) work.SetPixelIndex(nx, ny, GetPixelIndex(ox, oy));
            else work.SetPixelColor(nx, ny, GetPixelColor(ox, oy, true), false);
            // The loop bounds are inclusive, so nx or ny can land one past the new size: x 0 to 2
            // is three columns for a width of 2. A target whose source lies outside the image gets
            // alpha 0.
            if (work.alpha && work.IsInside(nx, ny)) work.AlphaSet(nx, ny, IsInside(ox, oy) ? AlphaGet(ox, oy) : 0);
        }
    }
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

// Like RotateByAngle, but reads the source at fractional positions through SamplePixelColor. Near
// right angles can be passed to the exact turns, and keepSize rotates about the middle within the
// old width and height.
bool PicImage::RotateSampled(float angle, PicImage* destination, int32_t method, int32_t edgeMode,
                             const RGBQuad* replacement, bool optimiseRightAngles, bool keepSize) {
    if (!dib) return false;
    const float quarter = float(std::acos(0.0));
    const double a = -double(angle) * quarter / 90.0;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    const int32_t W = header.width, H = header.height;
    // Pixel centres sit on whole coordinates, so the image's outer edges lie half a pixel beyond
    // the first and last centres.
    PicFloatPoint p[4] = {{-0.5f, -0.5f}, {float(W) - 0.5f, -0.5f}, {-0.5f, float(H) - 0.5f},
                          {float(W) - 0.5f, float(H) - 0.5f}};
    if (!keepSize)
        for (PicFloatPoint& q : p) q = PicFloatPoint(q.x * c - q.y * s, q.x * s + q.y * c);
    // With keepSize the corners were not rotated, so the last test below would match for any angle
    // and return an unrotated copy.
    if (optimiseRightAngles && !keepSize) {
        const float w = float(W), h = float(H);
        // The far corner alone tells the angle. For 4 x 2 at 90 degrees p[3] moves from (3.5, 1.5)
        // to (1.5, -3.5), which is (h - 0.5, 0.5 - w).
        if (p[3].Distance(h - 0.5f, 0.5f - w) < 0.25f) return TurnRight(destination);
        if (p[3].Distance(0.5f - h, w - 0.5f) < 0.25f) return TurnLeft(destination);
        if (p[3].Distance(0.5f - w, 0.5f - h) < 0.25f) return Turn180(destination);
        // Close to no rotation: without a destination this image already is the result.
        if (p[3].Distance(w - 0.5f, h - 0.5f) < 0.25f) {
            if (destination) destination->CopyFrom(*this, true, true, true);
            return true;
        }
    }
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const PicFloatPoint& q : p) {
        minX = std::fmin(minX, q.x), maxX = std::fmax(maxX, q.x);
        minY = std::fmin(minY, q.y), maxY = std::fmax(maxY, q.y);
    }
    const double newWidth = std::floor(maxX - minX + 0.5), newHeight = std::floor(maxY - minY + 0.5);
    if (!(newWidth >= 1 && newHeight >= 1 && newWidth <= 0x7FFFFFFF && newHeight <= 0x7FFFFFFF)) {
        SetLastError("PICIMAGE_MAX_MEMORY exceeded");
        return false;
    }
    // Position of the first target pixel's centre, chosen so that the target grid is centred on
    // the bounding box. For 4 x 2 turned by 90 degrees the box is x -0.5 to 1.5, y -3.5 to 0.5,
    // giving sx = 0 and sy = -3.
    float sx = float(((maxX + minX) - float(newWidth - 1)) / 2), sy = float(((maxY + minY) - float(newHeight - 1)) / 2);
    float offsetX = 0, offsetY = 0;
    if (keepSize) {
        // Moves the origin to the middle pixel before rotating, and the offsets move it back
        // afterwards. For width 5, sx becomes -2 and offsetX is 2, so column 2 stays in place.
        sx -= float(W / 2), sy -= float(H / 2);
        offsetX = float(int32_t(newWidth) / 2), offsetY = float(int32_t(newHeight) / 2);
    }
    PicImage work;
    if (!makeWorkingImage(work, header.bitCount, uint32_t(newWidth), uint32_t(newHeight))) return false;
    if (alpha && !work.AlphaCreate()) return false;
    const RGBQuad fill = replacement ? *replacement : RGBQuad{255, 255, 255, 0};
    const int32_t rows = int32_t(newHeight), columns = int32_t(newWidth);
    float y = sy;
    for (int32_t row = 0; row < rows; ++row, y += 1) {
        // The 64-bit product keeps 100 * row from overflowing on very tall images.
        info.progress = int32_t(100LL * row / rows);
        if (info.escape) break;
        float x = sx;
        for (int32_t column = 0; column < columns; ++column, x += 1) {
            const float ox = x * c + y * s + offsetX, oy = y * c - x * s + offsetY;
            const RGBQuad colour = SamplePixelColor(ox, oy, method, edgeMode, &fill);
            // 24-bit rows are written directly in blue, green, red order; other depths go through
            // SetPixelColor.
            if (header.bitCount == 24) {
                uint8_t* q = work.GetRow(row) + 3 * column;
                q[0] = colour.blue, q[1] = colour.green, q[2] = colour.red;
                if (work.alpha) work.AlphaSet(column, row, colour.reserved);
            } else {
                work.SetPixelColor(column, row, colour, alpha != nullptr);
            }
        }
    }
    (destination ? *destination : *this).TakeOver(work, true);
    return true;
}

namespace {

// The rows and columns an operation touches: the selection box, else the image.
struct Region {
    int32_t xmin, ymin, xmax, ymax;
};

// The selection box (bottom-up rows) when there is a selection, else the whole image.
Region regionOf(const PicImage& image) {
    if (!image.SelectionIsValid()) return Region{0, 0, int32_t(image.GetWidth()), int32_t(image.GetHeight())};
    const int32_t* box = image.GetSettings().selectionBox;  // left, top, right, bottom
    // The box's top is one past the highest row, so it becomes ymax: box {2, 9, 5, 4} gives
    // columns 2 to 4 and rows 4 to 8. An empty box has left above right and bottom above top, so
    // loops over it do not run.
    return Region{box[0], box[3], box[2], box[1]};
}

// A full copy to write into; false with the copy's error passed on when it cannot be made.
bool makeCopy(PicImage& image, PicImage& work) {
    work.CopyFrom(image, true, true, true);
    if (work.IsValid()) return true;
    // The copy is a local of the caller and goes away with its error, so the message is moved to
    // the image the caller can ask.
    image.SetLastError(work.GetLastError());
    return false;
}

}  // namespace

// Reads from this image and writes to a full copy, so moved pixels do not feed later ones and
// unselected pixels keep their colour. A cancel ends the loop but still takes over the copy, with
// the remaining rows unsheared.
bool PicImage::Shear(float xGain, float yGain, int32_t xPivot, int32_t yPivot, bool interpolate) {
    if (!dib) return false;
    PicImage work;
    if (!makeCopy(*this, work)) return false;
    const Region r = regionOf(*this);
    const int32_t rows = std::max(1, r.ymax - r.ymin);
    for (int32_t y = r.ymin; y < r.ymax; ++y) {
        info.progress = int32_t(100LL * (y - r.ymin) / rows);
        if (info.escape) break;
        for (int32_t x = r.xmin; x < r.xmax; ++x) {
            if (selection && !SelectionIsInside(x, y)) continue;
            // This is the source position for target (x, y), so the content moves the opposite
            // way. With xGain 0.5 and yPivot 10, pixel (20, 14) reads column 22; row 10 gets no
            // horizontal shift.
            const float nx = float(x) + xGain * float(y - yPivot), ny = float(y) + yGain * float(x - xPivot);
            if (interpolate) {
                const RGBQuad colour = SamplePixelColor(nx, ny, smBilinear, emBackground);
                work.SetPixelColor(x, y, colour, false);
                if (work.alpha) work.AlphaSet(x, y, colour.reserved);
                continue;
            }
            const int32_t X = int32_t(nx), Y = int32_t(ny);
            // Indexed images copy the palette index itself, which avoids a trip through colour
            // matching.
            if (header.bitCount < 24) work.SetPixelIndex(x, y, GetPixelIndex(X, Y));
            else work.SetPixelColor(x, y, GetPixelColor(X, Y, true), false);
            if (work.alpha) work.AlphaSet(x, y, IsInside(X, Y) ? AlphaGet(X, Y) : 0);
        }
    }
    TakeOver(work, true);
    return true;
}

// Each selected pixel takes its colour from a source position computed from its distance and angle
// to the middle of the image, even when the selection lies elsewhere. As in Shear, the source is
// read from this image while a copy is written.
bool PicImage::RadialWarp(int32_t type, int32_t radiusLimit, float coefficient) {
    if (!dib) return false;
    PicImage work;
    if (!makeCopy(*this, work)) return false;
    const Region region = regionOf(*this);
    const int32_t xmid = int32_t(work.GetWidth() / 2), ymid = int32_t(work.GetHeight() / 2);
    int32_t r = radiusLimit;
    if (r == 0) {
        // The default limit is the distance from the centre to the region's lower left corner: 50
        // for a whole 80 x 60 image.
        const double dx = xmid - region.xmin, dy = ymid - region.ymin;
        r = int32_t(std::sqrt(dx * dx + dy * dy));
    }
    // Zero would divide by zero in the swirl of type 2.
    const float k = coefficient == 0 ? 1.0f : coefficient;
    const int32_t rows = std::max(1, region.ymax - region.ymin);
    for (int32_t y = region.ymin; y < region.ymax; ++y) {
        info.progress = int32_t(100LL * (y - region.ymin) / rows);
        if (info.escape) break;
        for (int32_t x = region.xmin; x < region.xmax; ++x) {
            if (selection && !SelectionIsInside(x, y)) continue;
            const float dx = float(xmid - x), dy = float(ymid - y);
            const float radius = std::sqrt(dx * dx + dy * dy);
            // Stays outside the image for pixels at or beyond the limit, so their alpha becomes 0.
            int32_t sx = -1, sy = -1;
            // Passing this test means r is above zero, which the divisions by r below need.
            if (radius < float(r)) {
                double theta = std::atan2(double(dy), double(dx));
                double rnew = 1;
                // Type 0 reads nearer the centre and so enlarges it: radius 10 with limit 40 reads
                // at 2.5. Type 1 reads farther out, here at 20. Type 2 keeps the distance and
                // turns by radius / k, half a radian for k = 20.
                if (type == 0) rnew = double(radius) * radius / r;
                else if (type == 1) rnew = std::sqrt(double(radius) * r);
                else if (type == 2) rnew = radius, theta += radius / k;
                if (type < 3) {
                    // (dx, dy) points from the pixel to the centre: step back
                    // along it so the source lies on the pixel's own side.
                    sx = xmid - int32_t(rnew * std::cos(theta));
                    sy = ymid - int32_t(rnew * std::sin(theta));
                } else if (type == 3) {
                    // The angle picks the column and the distance the row: halfway to the limit,
                    // with ymax 100, the source row is 50.
                    sx = int32_t(std::fabs(theta * region.xmax / 6.2831852));
                    sy = int32_t(std::fabs(double(radius) * region.ymax / r));
                } else {
                    // Repeats every 32 columns, with shifts from -16 to 15: column 40 reads 40 + 8
                    // - 16 = 32.
                    sx = x + (x % 32) - 16, sy = y;
                }
            }
            if (header.bitCount < 24) work.SetPixelIndex(x, y, GetPixelIndex(sx, sy));
            else work.SetPixelColor(x, y, GetPixelColor(sx, sy, true), false);
            if (work.alpha) work.AlphaSet(x, y, IsInside(sx, sy) ? AlphaGet(sx, sy) : 0);
        }
    }
    TakeOver(work, true);
    return true;
}

}  // namespace PicImage
