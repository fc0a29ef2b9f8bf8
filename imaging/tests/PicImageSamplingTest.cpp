// Float geometry, edge modes, sampled reads and weight functions, against
// tables of known values, ImageMagick's bilinear reads and numpy/scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicFloatRect.h"
#include "imaging/codecs/PicImage.h"

using namespace ImagingTest;
using PicImage::RGBQuad;

namespace {

// 24-bit W x H image with red = 20 x + 3, green = 30 y + 7, blue = (x * y * 11) mod 256.
PicImage::PicImage ramp(uint32_t width, uint32_t height) {
    // Red depends on x alone and green on y alone, so a wrong colour shows which axis went wrong.
    // Blue depends on both and checks that the two interpolations are combined.
    PicImage::PicImage image(width, height, 24);
    for (int32_t y = 0; y < int32_t(height); ++y)
        for (int32_t x = 0; x < int32_t(width); ++x)
            image.SetPixelColor(x, y, RGBQuad{uint8_t(x * y * 11 % 256), uint8_t(30 * y + 7), uint8_t(20 * x + 3), 0});
    return image;
}

// Turns captured program output into a string that streams and atof can parse.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST(PicFloatGeometry, PointsAndRectangles) {
    EXPECT_FLOAT_EQ(PicImage::PicFloatPoint(0, 0).Distance(3, 4), 5.0f);
    // The arguments are left, bottom, right, top. The overlap takes the larger of the lower edges
    // and the smaller of the upper ones: x from 1 to 4, y from 1 to 2.
    const PicImage::PicFloatRect a(0, 0, 4, 2), b(1, 1, 6, 5);
    EXPECT_FLOAT_EQ(a.Area(), 8.0f);
    EXPECT_FLOAT_EQ(a.Centre().x, 2.0f);
    EXPECT_FLOAT_EQ(a.Centre().y, 1.0f);
    const PicImage::PicFloatRect common = a.Intersect(b);
    EXPECT_FLOAT_EQ(common.Left(), 1.0f);
    EXPECT_FLOAT_EQ(common.Bottom(), 1.0f);
    EXPECT_FLOAT_EQ(common.Right(), 4.0f);
    EXPECT_FLOAT_EQ(common.Top(), 2.0f);
    // Taking the same edges here would give left 10 and right 4, an inverted rectangle. The result
    // must be the zero rectangle, so that its area is not a misleading product of negative sides.
    const PicImage::PicFloatRect apart = a.Intersect(PicImage::PicFloatRect(10, 10, 12, 12));
    EXPECT_EQ(apart.Area(), 0.0f);
    EXPECT_EQ(apart.Left(), 0.0f);
}

TEST(PicImageSampling, ResolveOutsideMapsEachMode) {
    // The modes depend on the width of 10. Wrap takes 23 to 3 and repeat clamps 12 to 9. Mirror is
    // not symmetric: -1 goes to 1, skipping the edge pixel, while 10 goes to 9, repeating it. The
    // colour mode leaves -5 outside, for the reader to replace.
    PicImage::PicImage image(10, 10, 24);
    struct Case {
        int32_t mode, x, expected;
    } cases[] = {{PicImage::emWrap, -1, 9},  {PicImage::emWrap, 23, 3},    {PicImage::emMirror, -1, 1},
                 {PicImage::emMirror, 10, 9}, {PicImage::emRepeat, -5, 0}, {PicImage::emRepeat, 12, 9},
                 {PicImage::emColor, -5, -5}, {PicImage::emWrap, 4, 4}};
    for (const Case& c : cases) {
        // The coordinates are changed in place, so each case starts from fresh copies.
        int32_t x = c.x, y = 3;
        image.ResolveOutside(x, y, c.mode);
        EXPECT_EQ(x, c.expected) << "mode " << c.mode << " x " << c.x;
        // The float overload has to agree with the integer one at whole coordinates.
        float fx = float(c.x), fy = 3;
        image.ResolveOutside(fx, fy, c.mode);
        EXPECT_FLOAT_EQ(fx, float(c.expected)) << "float mode " << c.mode << " x " << c.x;
    }
}

TEST(PicImageSampling, BoundedReadsGiveEdgeColours) {
    PicImage::PicImage image = ramp(4, 3);
    // The fourth byte is 9 so that the transparent mode further down can be seen to put 0 there.
    const RGBQuad red{0, 0, 255, 9};
    EXPECT_EQ(image.GetPixelColorBounded(-1, 0, PicImage::emColor, &red), red);
    // Without a replacement colour the read falls back to white.
    EXPECT_EQ(image.GetPixelColorBounded(-1, 0, PicImage::emColor, nullptr), (RGBQuad{255, 255, 255, 0}));
    // Repeat clamps column -1 to 0, and wrap takes column 5 of a 4-wide image to 1; in both cases
    // the replacement colour is ignored.
    EXPECT_EQ(image.GetPixelColorBounded(-1, 0, PicImage::emRepeat, &red), image.GetPixelColor(0, 0));
    EXPECT_EQ(image.GetPixelColorBounded(5, 1, PicImage::emWrap, &red), image.GetPixelColor(1, 1));
    // Once a transparent index is set, the background mode answers with the transparent colour
    // instead of the replacement passed in.
    image.SetTransparentIndex(0);
    image.SetTransparentColor(RGBQuad{1, 2, 3, 0});
    EXPECT_EQ(image.GetPixelColorBounded(9, 9, PicImage::emBackground, &red), (RGBQuad{1, 2, 3, 0}));
    // With an alpha channel, the transparent mode keeps the replacement's colour but returns it
    // with alpha 0.
    image.AlphaCreate();
    EXPECT_EQ(image.GetPixelColorBounded(9, 9, PicImage::emTransparent, &red), (RGBQuad{0, 0, 255, 0}));
    // An empty image has no edge pixel to clamp to, so even the repeat mode must return the
    // replacement.
    PicImage::PicImage empty;
    EXPECT_EQ(empty.GetPixelColorBounded(0, 0, PicImage::emRepeat, &red), red);
}

TEST(PicImageSampling, ExactReadsAtPixelCentres) {
    // At whole coordinates these kernels give weight 1 to the pixel itself and 0 to its
    // neighbours. The corners (0, 0) and (7, 7) add the case where neighbours lie outside and the
    // edge mode has to supply them.
    PicImage::PicImage image = ramp(8, 8);
    for (int32_t method : {PicImage::smBilinear, PicImage::smBicubic2, PicImage::smNearest, PicImage::smCatmullRom})
        for (auto [x, y] : {std::pair{3, 4}, std::pair{0, 0}, std::pair{7, 7}})
            EXPECT_EQ(image.SamplePixelColor(float(x), float(y), method, PicImage::emRepeat),
                      image.GetPixelColorUnchecked(x, y))
                << "method " << method << " at " << x << "," << y;
    // Nearest at -0.7: -0.2 truncates toward zero.
    EXPECT_EQ(image.SamplePixelColor(-0.7f, 2, PicImage::smNearest, PicImage::emColor), image.GetPixelColor(0, 2));
    // Far outside with a colour mode gives the replacement without reading.
    const RGBQuad grey{50, 50, 50, 0};
    // These kernels reach different distances, yet column -40 is too far out for their
    // neighbourhoods to touch the image.
    for (int32_t method : {PicImage::smBilinear, PicImage::smLanczos, PicImage::smMitchell})
        EXPECT_EQ(image.SamplePixelColor(-40, 3, method, PicImage::emColor, &grey), grey) << method;
}

TEST(PicImageSampling, AreaReadAveragesCoveredPixels) {
    PicImage::PicImage image = ramp(4, 4);
    // Pixel centres lie at whole coordinates, so pixel 1 spans 0.5 to 1.5. A 2 x 2 area centred on
    // 1.5 therefore covers pixels 1 and 2 fully on each axis, with no partial shares.
    const RGBQuad c = image.SampleAreaColor(1.5f, 1.5f, 2, 2, PicImage::smBilinear, PicImage::emRepeat);
    int red = 0, green = 0, blue = 0;
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x) {
            const RGBQuad p = image.GetPixelColor(x, y);
            red += p.red, green += p.green, blue += p.blue;
        }
    // Integer division matches the truncated result: the blue values 11, 22, 22 and 44 sum to 99
    // and give 24.
    EXPECT_EQ(c.red, red / 4);
    EXPECT_EQ(c.green, green / 4);
    EXPECT_EQ(c.blue, blue / 4);
}

// ImageMagick's bilinear read uses the same pixel-centre convention; its y counts from the top row.
TEST(PicImageSampling, BilinearMatchesImageMagick) {
    if (!haveProgram("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    ScratchFolder folder;
    // At this size blue peaks at 4 x 5 x 11 = 220 and never wraps, so the channels stay smooth
    // apart from the seams that tiling makes.
    PicImage::PicImage image = ramp(6, 5);
    const std::string path = folder / "ramp.bmp";
    ASSERT_TRUE(image.Save(path.c_str(), PicImage::FormatBMP)) << image.GetLastError();
    struct Case {
        float x, y;
        // Each edge mode is paired with its ImageMagick counterpart: repeat with Edge, wrap with
        // Tile. At x = 5.5 red stays 103 under Edge, but Tile averages columns 5 and 0 to (103 +
        // 3) / 2 = 53.
        int32_t mode;
        const char* virtualPixel;
    } cases[] = {{1.25f, 2.5f, PicImage::emRepeat, "Edge"}, {0.5f, 0.5f, PicImage::emRepeat, "Edge"},
                 {4.75f, 3.2f, PicImage::emRepeat, "Edge"}, {5.5f, 1.0f, PicImage::emRepeat, "Edge"},
                 {-0.5f, 2.25f, PicImage::emRepeat, "Edge"}, {5.5f, 4.5f, PicImage::emWrap, "Tile"},
                 {-0.25f, 1.75f, PicImage::emWrap, "Tile"}, {2.6f, 4.4f, PicImage::emWrap, "Tile"}};
    for (const Case& c : cases) {
        std::ostringstream command;
        // Flips y for ImageMagick: in 5 rows, our 0.5 becomes 3.5. Our own read below keeps the
        // unflipped value.
        const float imY = float(image.GetHeight()) - 1 - c.y;
        // The fx expressions return channels from 0 to 1, hence the factor 255. The three results
        // are printed on one line, separated by spaces.
        command << "convert " << quote(path) << " -virtual-pixel " << c.virtualPixel
                << " -interpolate Bilinear -format '%[fx:255*p{" << c.x << "," << imY << "}.r] %[fx:255*p{" << c.x
                << "," << imY << "}.g] %[fx:255*p{" << c.x << "," << imY << "}.b]' info: 2>/dev/null";
        std::istringstream in(text(runCommand(command.str())));
        // Blue is read last, so it stays at -1 when the output is empty or breaks off early, and
        // the assertion then shows the command.
        double r = -1, g = -1, b = -1;
        in >> r >> g >> b;
        ASSERT_GE(b, 0) << command.str();
        const RGBQuad got = image.SamplePixelColor(c.x, c.y, PicImage::smBilinear, c.mode);
        // The inner reads run in 8.8 fixed point and truncate.
        EXPECT_NEAR(got.red, r, 2.0) << c.x << "," << c.y << " " << c.virtualPixel;
        EXPECT_NEAR(got.green, g, 2.0) << c.x << "," << c.y << " " << c.virtualPixel;
        EXPECT_NEAR(got.blue, b, 2.0) << c.x << "," << c.y << " " << c.virtualPixel;
    }
}

TEST(PicImageWeights, KnownValues) {
    using P = PicImage::PicImage;
    // Interpolating kernels are 1 at distance 0 and 0 at distance 1, so they reproduce the source
    // pixels. The B-spline smooths instead: 2/3 at the centre and 1/6 on each side, which still
    // sum to 1.
    struct Case {
        // Points at 0 also guard formulas that would divide by zero there: sinc must give 1 and
        // Bessel its limit pi / 4. The box includes -0.5 but not 0.5, so a sample halfway between
        // two pixels counts once.
        const char* name;
        // Blackman returns to 1 at distance 2, so it does not fade out by itself and the caller
        // has to limit its range. Lanczos with radius 6 does cut off, giving 0 at 7.
        float got, expected;
    } cases[] = {
        {"bspline 0", P::BSplineWeight(0), 0.6666667f},   {"bspline 1", P::BSplineWeight(1), 0.1666667f},
        {"cubic 0", P::CubicWeight(0), 1},                 {"cubic 1", P::CubicWeight(1), 0},
        {"gcubic 0", P::GeneralCubicWeight(0, -0.5f), 1},  {"gcubic 1", P::GeneralCubicWeight(1, -0.5f), 0},
        {"gcubic 2", P::GeneralCubicWeight(2, -0.5f), 0},  {"lanczos 0", P::LanczosWeight(0, 6), 1},
        {"lanczos 1", P::LanczosWeight(1, 6), 0},          {"lanczos 7", P::LanczosWeight(7, 6), 0},
        {"box -0.5", P::BoxWeight(-0.5f), 1},              {"box 0.5", P::BoxWeight(0.5f), 0},
        {"hermite 0", P::HermiteWeight(0), 1},             {"hermite 1", P::HermiteWeight(1), 0},
        {"hanning 0", P::HanningWeight(0), 1},             {"hamming 0", P::HammingWeight(0), 1},
        {"sinc 0", P::SincWeight(0), 1},                   {"sinc 1", P::SincWeight(1), 0},
        {"blackman 0", P::BlackmanWeight(0), 1},           {"blackman 2", P::BlackmanWeight(2), 1},
        {"bessel 0", P::BesselWeight(0), 0.7853982f},      {"gaussian 0", P::GaussianWeight(0), 0.7978846f},
        {"quadratic 0", P::QuadraticWeight(0), 0.75f},     {"mitchell 0", P::MitchellWeight(0), 0.8888889f},
        {"catmull 0", P::CatmullRomWeight(0), 1},          {"catmull 1", P::CatmullRomWeight(1), 0},
        {"power 0", P::PowerWeight(0, 2), 1},              {"power 0.5", P::PowerWeight(0.5f, 2), 0.75f},
        {"linear -0.25", P::LinearWeight(-0.25f), 0.75f},  {"linear 1", P::LinearWeight(1), 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-6) << c.name;
}

// numpy's sinc and scipy's Bessel j1 at a table of points.
TEST(PicImageWeights, MatchNumpyAndScipy) {
    // Importing both modules first separates a missing installation, which skips the test, from
    // wrong values, which fail it.
    int status = 0;
    runCommand("/usr/bin/python3 -c 'import numpy, scipy.special' 2>/dev/null", &status);
    if (status != 0) GTEST_SKIP() << "python3-numpy or python3-scipy is not installed";
    // Both signs and a wide range of sizes are covered. Zero is left out because the Bessel script
    // divides by 2 x; KnownValues checks that point.
    const float points[] = {-3.7f, -1.5f, -0.3f, 0.25f, 0.5f, 1.3f, 2.75f, 5.5f, 9.0f, 17.25f};
    std::ostringstream list;
    // The comma after the last number is valid in a Python list.
    for (float p : points) list << p << ",";
    const std::string script = "import numpy, scipy.special\n"
                               "xs = [" + list.str() + "]\n"
                               "for x in xs: print(repr(float(numpy.sinc(x))), repr(float(scipy.special.j1(x))))\n";
    // One Python run prints a line per point in list order, so the loop below can read the pairs
    // in step with the points.
    std::istringstream in(text(runCommand("/usr/bin/python3 -c " + quote(script))));
    for (float p : points) {
        double sinc = 0, j1 = 0;
        // Output that ends early fails here and names the first point without values.
        ASSERT_TRUE(in >> sinc >> j1) << p;
        // numpy's sinc is sin(pi x) / (pi x), the same scaling that makes our weight 0 at distance
        // 1.
        EXPECT_NEAR(PicImage::PicImage::SincWeight(p), sinc, 2e-6) << p;
        EXPECT_NEAR(PicImage::PicImage::BesselOrder1(p), j1, 2e-6) << p;
        // Bessel weight: J1(pi x) / (2 x).
        const std::string one = "import scipy.special, numpy\nprint(repr(float(scipy.special.j1(numpy.float32(numpy.pi) * " +
                                std::to_string(p) + ") / (2 * " + std::to_string(p) + "))))\n";
        // If the script prints nothing, atof returns 0, which then has to stand against the
        // computed weight.
        const double weight = std::atof(text(runCommand("/usr/bin/python3 -c " + quote(one))).c_str());
        EXPECT_NEAR(PicImage::PicImage::BesselWeight(p), weight, 2e-6) << p;
    }
}
