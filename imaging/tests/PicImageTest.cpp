// The image object: creation and its size limits, pixel layouts, palette
// search, settings, sharing views, alpha and selection planes, and dumps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/codecs/PicImage.h"

using PicImage::RGBQuad;

namespace {

// One call of Create with its expected outcome. The layout fields count only when ok is true, and
// error only when it is false.
struct CreateCase {
    const char* name;
    uint32_t bpp, width, height;
    bool ok;
    // The depth actually made may differ from the one asked for; stride is the length of a row in
    // bytes, fill bytes included.
    uint32_t bppMade, stride, colours;
    const char* error;
};

class CreateTest : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateTest, MakesTheLayoutOrRefuses) {
    const CreateCase& c = GetParam();
    PicImage::PicImage image;
    uint8_t* dib = image.Create(c.bpp, c.width, c.height, 0);
    EXPECT_EQ(dib != nullptr, c.ok);
    if (!c.ok) {
        EXPECT_STREQ(image.GetLastError(), c.error);
        EXPECT_FALSE(image.IsValid());
        // A refused image has no rows at all, so even row 0 must give null and not a stray
        // address.
        EXPECT_EQ(image.GetRow(0), nullptr);
        return;
    }
    EXPECT_EQ(image.GetBpp(), c.bppMade);
    EXPECT_EQ(image.GetEffectiveWidth(), c.stride);
    EXPECT_EQ(image.GetNumColors(), c.colours);
    // The block is a 40-byte header, 4 bytes for each palette entry and then the rows. For the 3x2
    // picture at 8 bits that makes 40 + 1024 + 8 = 1072.
    EXPECT_EQ(image.GetDibSize(), 40 + 4 * c.colours + c.stride * c.height);
    for (uint32_t i = 0; i < c.colours; ++i) EXPECT_EQ(image.GetPaletteColor(i), RGBQuad{}) << i;
    // Rows follow the palette without gaps, each one stride after the last, and row 0 is at the
    // lowest address.
    EXPECT_EQ(image.GetRow(0), image.GetBits());
    EXPECT_EQ(image.GetRow(int32_t(c.height) - 1), image.GetBits() + (c.height - 1) * c.stride);
}

// Rows are filled up to a multiple of 4 bytes: ten 24-bit pixels take 30 bytes and get 32, nine
// 4-bit pixels take 5 and get 8, thirty-three 1-bit pixels take 5 and get 8. Refusals cover a zero
// width and sizes over the memory limit, including products that would look small in 32-bit
// arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateTest,
    testing::Values(
        CreateCase{"Bpp32MakesBpp24", 32, 10, 10, true, 24, 32, 0, ""},
        CreateCase{"Bpp8", 8, 3, 2, true, 8, 4, 256, ""},
        CreateCase{"Bpp2RoundsTo4", 2, 9, 1, true, 4, 8, 16, ""},
        CreateCase{"Bpp0RoundsTo1", 0, 33, 3, true, 1, 8, 2, ""},
        CreateCase{"OverMaxMemory", 24, 20000, 20000, false, 0, 0, 0, "PICIMAGE_MAX_MEMORY exceeded"},
        // 65536 x 65536 x 24 wraps to 0 in 32 bits.
        CreateCase{"SizeWrapsIn32Bits", 24, 65536, 65536, false, 0, 0, 0, "PICIMAGE_MAX_MEMORY exceeded"},
        CreateCase{"HugeWidthOneRow", 24, 0xFFFFFFFF, 1, false, 0, 0, 0, "PICIMAGE_MAX_MEMORY exceeded"},
        CreateCase{"ZeroWidth", 24, 0, 5, false, 0, 0, 0,
                   "PicImage::Create : width and height must be greater than zero"}),
    [](const testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// Three rows make 0 to 2 valid; -1 and 3 lie just outside at either end.
TEST(PicImageTest, GetRowRefusesRowsOutside) {
    PicImage::PicImage image(4, 3, 24);
    EXPECT_EQ(image.GetRow(-1), nullptr);
    EXPECT_EQ(image.GetRow(3), nullptr);
    EXPECT_NE(image.GetRow(2), nullptr);
}

TEST(PicImageTest, InitialSettings) {
    PicImage::PicImage image(7);
    EXPECT_EQ(image.GetType(), 7u);
    EXPECT_EQ(image.GetJpegQuality(), 90);
    EXPECT_EQ(image.GetJpegScale(), 1);
    EXPECT_EQ(image.GetTransparentIndex(), -1);
    EXPECT_EQ(image.GetXDpi(), 96);
    // 96 dots per inch / 0.0254 = 3779.5 per metre, rounded up.
    EXPECT_EQ(image.GetHeader().xPelsPerMeter, 3780);
    EXPECT_TRUE(image.IsEnabled());
    EXPECT_EQ(image.AlphaGetMax(), 255);
}

TEST(PicImageTest, FourBitIndexWritesOnlyItsNibble) {
    PicImage::PicImage image(8, 1, 4);
    image.Clear(0);
    // Two pixels share a byte, the even column in the high half. Column 2 is therefore the upper
    // half of byte 1, giving 0x50, and column 3 later fills the lower half without touching the 5.
    image.SetPixelIndex(2, 0, 5);
    EXPECT_EQ(image.GetRow(0)[1], 0x50);
    image.SetPixelIndex(3, 0, 0xA);
    EXPECT_EQ(image.GetRow(0)[1], 0x5A);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 5);
    EXPECT_EQ(image.GetPixelIndex(3, 0), 0xA);
}

TEST(PicImageTest, OneBitIndexUsesMostSignificantBitFirst) {
    PicImage::PicImage image(9, 1, 1);
    image.Clear(0);
    image.SetPixelIndex(0, 0, 1);
    // Column 8 opens the second byte and lands in its top bit, just as column 0 does in the first.
    image.SetPixelIndex(8, 0, 1);
    EXPECT_EQ(image.GetRow(0)[0], 0x80);
    EXPECT_EQ(image.GetRow(0)[1], 0x80);
    // 7 does not fit a 1-bit pixel; the fill still yields nothing but ones.
    image.Clear(7);
    EXPECT_EQ(image.GetRow(0)[0], 0xFF);
}

TEST(PicImageTest, NearestIndexTakesTheFirstOfEqualEntries) {
    PicImage::PicImage image(2, 2, 8);
    // The palette call takes red, green, blue, while an RGBQuad lists blue first. The colour
    // searched for as {30, 20, 10} is therefore this entry.
    image.SetPaletteColor(3, 10, 20, 30);
    image.SetPaletteColor(7, 10, 20, 30);
    EXPECT_EQ(image.GetNearestIndex(RGBQuad{30, 20, 10, 0}), 3);
    // A changed palette is searched again, not answered from the cache.
    image.SetPaletteColor(3, 0, 0, 0);
    // The same colour is asked for twice in a row with a palette change in between. A remembered
    // answer must be dropped by that change, or 3 would come back.
    EXPECT_EQ(image.GetNearestIndex(RGBQuad{30, 20, 10, 0}), 7);
}

TEST(PicImageTest, PixelColorOutsideGivesPixelZeroWithAlpha) {
    PicImage::PicImage image(2, 2, 24);
    image.Clear(0);
    image.SetPixelColor(0, 0, RGBQuad{1, 2, 3, 0});
    ASSERT_TRUE(image.AlphaCreate());
    image.AlphaSet(0, 0, 77);
    // With no transparent index set, a position outside falls back to pixel (0, 0), and asking for
    // alpha adds that pixel's 77.
    EXPECT_EQ(image.GetPixelColor(-1, 0, true), (RGBQuad{1, 2, 3, 77}));
    image.SetTransparentIndex(-1);
    image.SetTransparentColor(RGBQuad{9, 9, 9, 9});
    image.SetTransparentIndex(0);  // no palette: stored as 0 (not below the colour count)
    EXPECT_EQ(image.GetTransparentIndex(), 0);
    // Once a transparent index is set, a position outside gives the transparent colour instead.
    // Alpha was not asked for, so the last field is 0 although 9 was stored.
    EXPECT_EQ(image.GetPixelColor(5, 5), (RGBQuad{9, 9, 9, 0}));
}

TEST(PicImageTest, PackedRgbHasRedInTheLowByte) {
    PicImage::PicImage image(1, 1, 24);
    // The packed value carries red lowest, but the row stores blue first, so the bytes come out as
    // 50, 100, 200.
    image.SetPixelColor(0, 0, PicImage::packRGB(200, 100, 50));
    const uint8_t* p = image.GetRow(0);
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 200);
}

TEST(PicImageTest, DpiZeroMeans96AndReachesTheDibHeader) {
    PicImage::PicImage image(1, 1, 24);
    image.SetXDpi(300);
    // 300 / 0.0254 = 11811.02, stored as 11811.
    EXPECT_EQ(image.GetHeader().xPelsPerMeter, 11811);
    image.SetXDpi(0);
    EXPECT_EQ(image.GetXDpi(), 96);
    PicImage::BitmapInfoHeader stored;
    // The header exists twice, in the object and at the start of the DIB block. This reads the
    // second copy, which has to follow each change of resolution.
    std::memcpy(&stored, image.GetDib(), sizeof stored);
    EXPECT_EQ(stored.xPelsPerMeter, 3780);
}

TEST(PicImageTest, GreyScaleNeedsTheFull256Ramp) {
    PicImage::PicImage grey(2, 2, 8);
    grey.SetGreyPalette();
    EXPECT_TRUE(grey.IsGreyScale());
    PicImage::PicImage sixteen(2, 2, 4);
    sixteen.SetGreyPalette();
    // Sixteen entries spread over 0 to 255 in steps of 255 / 15 = 17. The palette is grey, yet the
    // check below must fail because it wants all 256 levels.
    EXPECT_EQ(sixteen.GetPaletteColor(1).red, 17);
    EXPECT_FALSE(sixteen.IsGreyScale());
}

TEST(PicImageTest, SharingViewFreesNothing) {
    PicImage::PicImage source(3, 3, 24);
    source.Clear(42);
    {
        PicImage::PicImage view;
        view.ShareFrom(source);
        // Release reports false because the view owns nothing, and afterwards it still points at
        // the source's pixels.
        EXPECT_FALSE(view.Release());
        EXPECT_EQ(view.GetBits(), source.GetBits());
    }
    // The view has been destroyed by now, so this read would touch freed memory had its destructor
    // released the shared block.
    EXPECT_EQ(source.GetRow(2)[0], 42);
}

TEST(PicImageTest, TakeOverMovesThePicture) {
    PicImage::PicImage source(3, 2, 8);
    source.SetPaletteColor(1, 1, 2, 3);
    ASSERT_TRUE(source.AlphaCreate());
    ASSERT_TRUE(source.CreateLayer());
    PicImage::PicImage target(1, 1, 24);
    ASSERT_TRUE(target.TakeOver(source, true));
    EXPECT_EQ(target.GetWidth(), 3u);
    EXPECT_EQ(target.GetPaletteColor(1).red, 1);
    EXPECT_TRUE(target.AlphaIsValid());
    // A layer points back at its parent. That pointer must move with the layer, or it would keep
    // referring to the emptied source.
    EXPECT_EQ(target.LayerAt(0)->ParentImage(), &target);
    EXPECT_FALSE(source.IsValid());
    EXPECT_EQ(source.LayerCount(), 0);
}

TEST(PicImageTest, CopyKeepsPixelsPaletteAndPlanes) {
    PicImage::PicImage source(5, 4, 8);
    source.SetGreyPalette();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) source.SetPixelIndex(x, y, uint8_t(10 * y + x));
    source.SetXDpi(200);
    ASSERT_TRUE(source.AlphaCreate());
    source.AlphaSet(1, 1, 5);
    PicImage::PicImage copy(source);
    // Pixel (4, 3) was written as 10 x 3 + 4 = 34.
    EXPECT_EQ(copy.GetPixelIndex(4, 3), 34);
    EXPECT_TRUE(copy.IsGreyScale());
    EXPECT_EQ(copy.GetXDpi(), 200);
    EXPECT_EQ(copy.AlphaGet(1, 1), 5);
    // The copy has a pixel block of its own, so either image can change or go away without the
    // other.
    EXPECT_NE(copy.GetBits(), source.GetBits());
    // With both flags off the palette is still copied, as the grey check shows.
    PicImage::PicImage bare(source, false, false);
    EXPECT_TRUE(bare.IsGreyScale());
}

TEST(PicImageTest, SettingsRules) {
    PicImage::PicImage image(3);
    // An unknown type is refused, and the type falls to 0 instead of staying at 3. It has to be
    // set again before the option below can be stored under it.
    EXPECT_FALSE(image.SetType(11));
    EXPECT_EQ(image.GetType(), 0u);
    EXPECT_TRUE(image.SetType(3));
    image.SetCodecOption(0x80);
    EXPECT_EQ(image.GetCodecOption(3), 0x80u);
    EXPECT_EQ(image.GetCodecOption(), 0x80u);
    // Options are kept for each type separately: the value stored under 3 does not show under 4.
    EXPECT_EQ(image.GetCodecOption(4), 0u);
    image.SetJpegQualityF(-3);
    EXPECT_EQ(image.GetJpegQualityF(), 0);
    // Only the low 16 bits of the value survive, 0x5678.
    image.SetFlags(0x12345678, true);
    EXPECT_EQ(image.GetFlags(), 0x5678u);
    EXPECT_STREQ(PicImage::PicImage::GetVersion(), L"PicImage 1.0.0");
}

TEST(PicImageTest, AlphaStripBlendsOverTheBackground) {
    PicImage::PicImage image(2, 1, 24);
    image.SetPixelColor(0, 0, RGBQuad{200, 200, 200, 0});
    image.SetPixelColor(1, 0, RGBQuad{200, 200, 200, 0});
    image.SetTransparentColor(RGBQuad{0, 0, 0, 0});
    ASSERT_TRUE(image.AlphaCreate());
    // Only pixel 0 is made fully transparent, and it takes on the black background. Pixel 1 keeps
    // the initial alpha of 255, and the shift by 8 in place of a division by 255 costs it one
    // step, 200 to 199.
    image.AlphaSet(0, 0, 0);
    image.AlphaStrip();
    EXPECT_FALSE(image.AlphaIsValid());
    EXPECT_EQ(image.GetPixelColor(0, 0).blue, 0);
    EXPECT_EQ(image.GetPixelColor(1, 0).blue, 199);  // (255 x 200) >> 8
}

TEST(PicImageTest, SelectionBoxFollowsTheMask) {
    PicImage::PicImage image(10, 8, 24);
    ASSERT_TRUE(image.SelectionCreate());
    int32_t box[4];
    image.SelectionGetBox(box);
    // The box is left, top, right, bottom. An empty selection gives it inside out, with left at
    // the width and right at 0, bottom at the height and top at 0, so no pixel can fall within it.
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{10, 0, 0, 8}));
    ASSERT_TRUE(image.SelectionAddRect(2, 5, 4, 3));
    image.SelectionGetBox(box);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{2, 5, 4, 3}));
    EXPECT_TRUE(image.SelectionIsInside(3, 4));
    // The right edge is exclusive: columns 2 and 3 are selected and column 4 is not.
    EXPECT_FALSE(image.SelectionIsInside(4, 4));
    // The size matches the selection's image, so the missing grey palette is what causes the
    // refusal.
    PicImage::PicImage colour(10, 8, 24);
    EXPECT_FALSE(image.SelectionSet(colour));
    EXPECT_STREQ(image.GetLastError(), "PicImage::SelectionSet: wrong width or height, or image is not gray scale");
}

TEST(PicImageTest, LayersInsertAndRemoveAtPositions) {
    PicImage::PicImage image;
    ASSERT_TRUE(image.CreateLayer());
    ASSERT_TRUE(image.CreateLayer());
    PicImage::PicImage* first = image.LayerAt(0);
    ASSERT_TRUE(image.CreateLayer(-1));
    EXPECT_EQ(image.LayerCount(), 3);
    PicImage::PicImage* third = image.LayerAt(-1);
    EXPECT_EQ(third->ParentImage(), &image);
    // Inserting at 0 moves the others up by one, which is why the former first layer is found at 1
    // next.
    ASSERT_TRUE(image.CreateLayer(0));
    EXPECT_EQ(image.LayerAt(1), first);
    // As an index, -1 means the last layer, here `third`. From now on that pointer may be compared
    // but not followed.
    EXPECT_TRUE(image.DeleteLayer(-1));
    EXPECT_EQ(image.LayerCount(), 3);
    EXPECT_NE(image.LayerAt(-1), third);
    EXPECT_FALSE(image.DeleteLayer(3));
    EXPECT_EQ(image.LayerAt(3), nullptr);
    image.DeleteAllLayers();
    // With no layers left there is no last one, so -1 has to be refused as well.
    EXPECT_FALSE(image.DeleteLayer(-1));
}

// Fills each part a dump can carry: palette, pixels, alpha, selection and one layer of a different
// depth. The dump tests look for the values set here.
PicImage::PicImage makeDumpSample() {
    PicImage::PicImage image(6, 5, 8);
    image.SetGreyPalette();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) image.SetPixelIndex(x, y, uint8_t(x * y));
    image.AlphaCreate();
    image.AlphaSet(2, 2, 9);
    image.SelectionAddRect(1, 3, 2, 1);
    image.CreateLayer();
    image.LayerAt(0)->Create(24, 2, 2);
    image.LayerAt(0)->Clear(7);
    return image;
}

TEST(PicImageDumpTest, RoundTripRebuildsEveryPart) {
    const PicImage::PicImage image = makeDumpSample();
    std::vector<uint8_t> bytes(image.DumpSize());
    // Dump returns the number of bytes written and UnDump the number consumed. Both must equal
    // DumpSize, so the three have to be kept in step.
    ASSERT_EQ(image.Dump(bytes.data(), uint32_t(bytes.size())), bytes.size());
    PicImage::PicImage back;
    ASSERT_EQ(back.UnDump(bytes.data(), uint32_t(bytes.size())), bytes.size());
    // Pixel (5, 4) was stored as x * y = 20.
    EXPECT_EQ(back.GetPixelIndex(5, 4), 20);
    EXPECT_TRUE(back.IsGreyScale());
    EXPECT_EQ(back.AlphaGet(2, 2), 9);
    // The rectangle (1, 3, 2, 1) covers column 1 in rows 1 and 2.
    EXPECT_TRUE(back.SelectionIsInside(1, 2));
    ASSERT_EQ(back.LayerCount(), 1);
    // Two 24-bit pixels fill 6 bytes of the row, so byte 5 is the last one before the fill bytes.
    EXPECT_EQ(back.LayerAt(0)->GetRow(1)[5], 7);
    EXPECT_EQ(back.LayerAt(0)->ParentImage(), &back);
    // A buffer one byte too small must give 0, not a partial dump.
    EXPECT_EQ(image.Dump(bytes.data(), uint32_t(bytes.size() - 1)), 0u);
}

TEST(PicImageDumpTest, EveryTruncationIsRefused) {
    const PicImage::PicImage image = makeDumpSample();
    std::vector<uint8_t> bytes(image.DumpSize());
    image.Dump(bytes.data(), uint32_t(bytes.size()));
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // Each cut gets a vector of exactly its own length, so reading beyond it would leave the
        // data given to UnDump. Lengths run from 0 to one byte short of the whole.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        PicImage::PicImage back;
        EXPECT_EQ(back.UnDump(part.data(), uint32_t(part.size())), 0u) << cut;
    }
}

TEST(PicImageDumpTest, NestingDeeperThanTheLimitIsRefused) {
    // Twelve empty images, each the only layer of the one before.
    PicImage::PicImage root;
    PicImage::PicImage* level = &root;
    // Each turn adds one layer and steps into it, building a chain and not twelve layers side by
    // side. Dumping the chain is allowed; reading it back is what must return 0.
    for (int i = 0; i < 12; ++i) {
        level->CreateLayer();
        level = level->LayerAt(0);
    }
    std::vector<uint8_t> bytes(root.DumpSize());
    root.Dump(bytes.data(), uint32_t(bytes.size()));
    PicImage::PicImage back;
    EXPECT_EQ(back.UnDump(bytes.data(), uint32_t(bytes.size())), 0u);
}

TEST(PicImageDumpTest, CountsLargerThanTheDataAreRefused) {
    PicImage::PicImage image;
    image.CreateLayer();
    std::vector<uint8_t> bytes(image.DumpSize());
    image.Dump(bytes.data(), uint32_t(bytes.size()));
    // The layer count inside the settings, far beyond what follows.
    const size_t countAt = 40 + offsetof(PicImage::PicSettings, layerCount);
    // The largest 32-bit signed value passes a test for negative counts, so it has to be measured
    // against the bytes that remain.
    const int32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + countAt, &huge, 4);
    PicImage::PicImage back;
    EXPECT_EQ(back.UnDump(bytes.data(), uint32_t(bytes.size())), 0u);
}

}  // namespace
