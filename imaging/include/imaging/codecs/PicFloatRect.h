#pragma once
// A rectangle with float corners: lower left (left, bottom) and upper right
// (right, top), y growing upwards like the stored rows.
#include "imaging/codecs/PicFloatPoint.h"

namespace PicImage {

struct PicFloatRect {
    PicFloatPoint lowerLeft;
    PicFloatPoint upperRight;

    PicFloatRect() = default;
    PicFloatRect(float left, float bottom, float right, float top) : lowerLeft(left, bottom), upperRight(right, top) {}

    float Left() const { return lowerLeft.x; }
    float Bottom() const { return lowerLeft.y; }
    float Right() const { return upperRight.x; }
    float Top() const { return upperRight.y; }
    float Width() const { return upperRight.x - lowerLeft.x; }
    float Height() const { return upperRight.y - lowerLeft.y; }
    float Area() const { return Width() * Height(); }
    PicFloatPoint Centre() const {
        return {(lowerLeft.x + upperRight.x) * 0.5f, (lowerLeft.y + upperRight.y) * 0.5f};
    }
    // The common part; the zero rectangle when they do not overlap.
    PicFloatRect Intersect(const PicFloatRect& other) const {
        PicFloatRect r(lowerLeft.x > other.lowerLeft.x ? lowerLeft.x : other.lowerLeft.x,
                       lowerLeft.y > other.lowerLeft.y ? lowerLeft.y : other.lowerLeft.y,
                       upperRight.x < other.upperRight.x ? upperRight.x : other.upperRight.x,
                       upperRight.y < other.upperRight.y ? upperRight.y : other.upperRight.y);
        if (r.lowerLeft.x > r.upperRight.x || r.lowerLeft.y > r.upperRight.y) return PicFloatRect();
        return r;
    }
};

}  // namespace PicImage
