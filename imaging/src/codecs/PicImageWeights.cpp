// Weight functions of the sample methods: the weight of a pixel at
// distance x from the sample position. Single precision where the results
// must match stored tables; intermediates in double.
#include <cmath>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

namespace {
// Computes how strongly a source pixel counts at a signed distance from the sample position. The
// functions keep no state and depend only on their arguments; the Bessel group forms a chain in
// which BesselWeight calls BesselOrder1, which picks one of two approximations by size. Several
// curves end at a fixed distance, but the sinc, Blackman, Gaussian and Bessel weights do not, so
// their callers must limit the range. The casts to float between steps are part of the result, and
// removing them can change the last digits.
constexpr double kPi = 3.1415927410125732;  // pi rounded to float
}

// Sums four cubes that start at -2, -1, 0 and 1. At x = 0 this is (8 - 4) / 6, about 0.667. Beyond
// 2 the cubes no longer cancel (x = 3 would give -1/6), hence the early return.
float PicImage::BSplineWeight(float x) {
    if (x > 2.0f) return 0.0f;
    const double p = x + 2.0 > 0 ? std::pow(x + 2.0, 3) : 0.0;
    const double q = x + 1.0 > 0 ? std::pow(x + 1.0, 3) : 0.0;
    const double r = x > 0 ? std::pow(double(x), 3) : 0.0;
    const double s = x - 1.0 > 0 ? std::pow(x - 1.0, 3) : 0.0;
    return float((6 * r + (p - 4 * q) - 4 * s) * double(0.16666667f));
}

float PicImage::LinearWeight(float x) {
    if (x < -1.0f) return 0.0f;
    if (x < 0.0f) return 1.0f + x;
    if (x < 1.0f) return 1.0f - x;
    return 0.0f;
}

// The same curve as GeneralCubicWeight with a = -1. Both pieces reach 0 at distance 1, and the
// outer one is negative: -0.125 at 1.5.
float PicImage::CubicWeight(float x) {
    const double t = std::fabs(double(x)), t2 = t * t;
    if (t < 1) return float(1 - 2 * t2 + t2 * t);
    if (t < 2) return float(4 - 8 * t + 5 * t2 - t2 * t);
    return 0.0f;
}

// The parameter a is the slope at distance 1, where the two pieces meet at 0. With a = -0.5 this
// becomes the Catmull-Rom curve.
float PicImage::GeneralCubicWeight(float x, float a) {
    const double t = std::fabs(double(x)), t2 = t * t, A = a;
    if (t < 1) return float((A + 2) * t2 * t - (A + 3) * t2 + 1);
    if (t < 2) return float(A * t2 * t - 5 * A * t2 + 8 * A * t - 4 * A);
    return 0.0f;
}

// A sinc multiplied by a sinc stretched to the radius. Zero is handled apart because the quotients
// would be 0 / 0.
float PicImage::LanczosWeight(float x, float radius) {
    if (std::fabs(x) > radius) return 0.0f;
    if (x == 0.0f) return 1.0f;
    const float p = float(x * kPi);
    const float q = float(p / radius);
    const float a = float(std::sin(double(p)) / p), b = float(std::sin(double(q)) / q);
    return float(double(a) * b);
}

// Half open, so a sample midway between two pixels takes one of them: -0.5 counts and 0.5 does
// not.
float PicImage::BoxWeight(float x) { return x >= -0.5f && x < 0.5f ? 1.0f : 0.0f; }

float PicImage::HermiteWeight(float x) {
    const double d = x;
    if (x < -1.0f) return 0.0f;
    if (x < 0.0f) return float((-2 * d - 3) * d * d + 1);
    if (x < 1.0f) return float((2 * d - 3) * d * d + 1);
    return 0.0f;
}

// A raised cosine times a sinc. The sine and cosine take the rounded angle while the division uses
// the unrounded one.
float PicImage::HanningWeight(float x) {
    if (std::fabs(x) > 1.0f) return 0.0f;
    if (x == 0.0f) return 1.0f;
    const double p = x * kPi;
    const float pf = float(p);
    return float((0.5 + 0.5 * std::cos(double(pf))) * (std::sin(double(pf)) / p));
}

// The Hermite curve with its polynomial part scaled by 0.92, so the weight falls towards 0.08 at
// the edge instead of 0.
float PicImage::HammingWeight(float x) {
    const double d = x, k = double(0.92f);
    if (x < -1.0f) return 0.0f;
    if (x < 0.0f) return float(k * (-2 * d - 3) * d * d + 1);
    if (x < 1.0f) return float(k * (2 * d - 3) * d * d + 1);
    return 0.0f;
}

float PicImage::SincWeight(float x) {
    if (x == 0.0f) return 1.0f;
    const double p = x * kPi;
    return float(std::sin(p) / p);
}

// Falls from 1 at x = 0 to 0 at distance 1, then rises again because the cosines repeat.
float PicImage::BlackmanWeight(float x) {
    return float(double(0.42f) + 0.5 * std::cos(x * kPi) + double(0.08f) * std::cos(double(6.2831855f) * x));
}

// Approximates J1(x) / x by a quotient of polynomials in x squared. At 0 it gives about 0.5, and
// the caller multiplies by x.
float PicImage::BesselJ1(float x) {
    const double u = double(x) * x;
    const double n =
        ((((((((2701.1227108923235 * u - 4695753.530642996) * u + 3413234182.3017006) * u - 1322983480332.1265) * u +
             290879526383477.56) * u - 3.588817569910106e16) * u + 2.3164335806340024e18) * u -
          6.672106568924916e19) * u + 5.811993540016061e20);
    const double d = ((((((((u + 1606.9315734814877) * u + 1501793.5949985855) * u + 1013863514.358674) * u +
                          524371026216.76495) * u + 208166122130760.75) * u + 6.092061398917522e16) * u +
                       1.185770712190321e19) * u + 1.1623987080032122e21);
    return float(n / d);
}

// Used from 8 upwards, which keeps v at 1 or below. The equal constant terms make the quotient
// approach 1 for large x.
float PicImage::BesselP1(float x) {
    const double y = 8.0 / x, v = y * y;
    const double n = (((((1.2571716929145342 * v + 211.15291828539623) * v + 4985.4832060594335) * v +
                        31353.963110915956) * v + 62758.84524716128) * v + 35224.66491336798);
    const double d = (((((v + 203.07751891347593) * v + 4930.396490181089) * v + 31240.406381904104) * v +
                       62694.34695935605) * v + 35224.66491336798);
    return float(n / d);
}

float PicImage::BesselQ1(float x) {
    const double y = 8.0 / x, v = y * y;
    const double n = (((((0.03532840052740124 * v + 4.568171629551227) * v + 83.18989576738508) * v +
                        425.98730116544425) * v + 721.0391804904475) * v + 351.17519143035526);
    const double d = (((((v + 103.81875854621337) * v + 1811.1867005523513) * v + 9152.231701516992) * v +
                       15414.177339265098) * v + 7491.737417180912);
    return float(n / d);
}

// J1 is odd: the small branch keeps the sign by multiplying with x itself, the large one works on
// |x| and negates at the end.
float PicImage::BesselOrder1(float x) {
    if (x == 0.0f) return 0.0f;
    const float t = std::fabs(x);
    if (t < 8.0f) return float(double(x) * BesselJ1(t));
    const double sinT = float(std::sin(double(t))), cosT = float(std::cos(double(t)));
    const double root2 = float(std::sqrt(2.0));
    // The asymptotic form, with the sine and cosine of t - 3 pi / 4 expanded into sinT and cosT.
    const double q = double(float(std::sqrt(2.0 / (kPi * t)))) *
                     (BesselP1(t) * (1 / root2) * (sinT - cosT) - (8.0 / t) * BesselQ1(t) * (-1 / root2) * (sinT + cosT));
    return float(x < 0 ? -q : q);
}

// At 0 the formula would divide by zero, so its limit, pi / 4, is returned.
float PicImage::BesselWeight(float x) {
    if (x == 0.0f) return 0.7853982f;
    return float(BesselOrder1(float(x * kPi)) / (2.0 * x));
}

// The factor is the square root of 2 / pi, so the peak is about 0.798 rather than 1.
float PicImage::GaussianWeight(float x) {
    const float e = float(-2.0 * x * x);
    return float(double(float(std::exp(double(e)))) * double(0.7978846f));
}

// The pieces meet at 0.5 on both sides. At x = 0 the pixel gets 0.75 and neighbours at distance 1
// get 0.125 each, which adds up to 1.
float PicImage::QuadraticWeight(float x) {
    const double d = x;
    if (x < -1.5f) return 0.0f;
    if (x < -0.5f) return float(0.5 * (d + 1.5) * (d + 1.5));
    if (x < 0.5f) return float(0.75 - d * d);
    if (x < 1.5f) return float(0.5 * (d - 1.5) * (d - 1.5));
    return 0.0f;
}

// The Mitchell-Netravali cubic with B = C = 1/3. The peak is 0.889 and the weight at distance 1 is
// 0.056, so even an unshifted sample blends in its neighbours.
float PicImage::MitchellWeight(float x) {
    const double d = x, d2 = d * d, d3 = d2 * d;
    const double a = double(1.7777778f), b = double(3.3333333f), c = double(0.3888889f), e = double(0.8888889f),
                 f = double(1.1666667f);
    if (x < -2.0f) return 0.0f;
    if (x < -1.0f) return float(a + b * d + 2 * d2 + c * d3);
    if (x < 0.0f) return float(e - 2 * d2 - f * d3);
    if (x < 1.0f) return float(e - 2 * d2 + f * d3);
    if (x < 2.0f) return float(a - b * d + 2 * d2 - c * d3);
    return 0.0f;
}

// Gives 1 at 0 and 0 at distances 1 and 2, so samples that fall on a pixel reproduce it.
float PicImage::CatmullRomWeight(float x) {
    const double d = x;
    if (x < -2.0f) return 0.0f;
    if (x < -1.0f) return float(0.5 * (((5 + d) * d + 8) * d + 4));
    if (x < 0.0f) return float(0.5 * ((-5 - 3 * d) * d * d + 2));
    if (x < 1.0f) return float(0.5 * ((3 * d - 5) * d * d + 2));
    if (x < 2.0f) return float(0.5 * (((5 - d) * d - 8) * d + 4));
    return 0.0f;
}

// A negative x needs a whole a, since pow gives NaN otherwise. The outer absolute value makes odd
// powers symmetric: x = -0.5 with a = 3 gives 0.875.
float PicImage::PowerWeight(float x, float a) {
    if (std::fabs(x) > 1.0f) return 0.0f;
    return float(1.0 - std::fabs(std::pow(double(x), double(a))));
}

}  // namespace PicImage
