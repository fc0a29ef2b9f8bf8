#pragma once
// A point with float coordinates for the sampled reads and rotations.
#include <cmath>

namespace PicImage {

struct PicFloatPoint {
    float x = 0;
    float y = 0;

    PicFloatPoint() = default;
    PicFloatPoint(float px, float py) : x(px), y(py) {}

    float Distance(float px, float py) const {
        const float dx = x - px, dy = y - py;
        return float(std::sqrt(float(dx * dx + dy * dy)));
    }
    float Distance(const PicFloatPoint& other) const { return Distance(other.x, other.y); }
};

}  // namespace PicImage
