// Images of the model: bitmaps made from decoded buffers, the states image
// results lead to, placeholders padded to the thumbnail size and chosen by
// state and category, and thumbnails and previews of real JPEG work files
// decoded through the model's own caches.
#include <chrono>
#include <functional>
#include <thread>

#include "ScanResultTestSupport.h"
#include "imaging/ImageCache.h"
#include "imaging/PixelBuffer.h"
#include "testsupport/GuiSession.h"
#include "testsupport/JpegMaker.h"

using namespace ScanResultTest;
using Placeholder = KXApp::ScanResult::Placeholder;

namespace {

constexpr auto solid = &GuiSession::solidBitmap;

// Samples the middle because a small placeholder is padded on all sides: an 8 x 8 bitmap in a 32 x
// 24 thumbnail covers columns 12 to 19 and rows 8 to 15, and (16, 12) lies inside it. The result
// reads as 0xRRGGBB.
unsigned centre(const wxBitmap& bitmap) {
    return GuiSession::pixel(bitmap, bitmap.GetWidth() / 2, bitmap.GetHeight() / 2);
}

class Images : public ModelFixture {
protected:
    void SetUp() override { KX_REQUIRE_GUI(); }

    // Hands finished images to the model until the condition holds; false
    // when it still does not after a generous bound.
    bool deliverUntil(const std::function<bool()>& done) {
        // The steady clock keeps the bound independent of changes to the system time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            // The pools decode on their own threads, but the items change when the test thread
            // makes this call, so it has to come before each check of the condition.
            model.deliverImages();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The item has to exist first, since its key is the path the JPEG is written to. The file is
    // written before the completion because from then on the caches may be asked to decode it. At
    // 64 x 48 the picture has the same 4:3 shape as the 32 x 24 thumbnail, so no padding covers
    // the corners that are checked later.
    ScanResultItem* addJpeg(uint32_t seed) {
        ScanResultItem* item = addContent(ftJFIFJPEG);
        TestSupport::JpegOptions options;
        options.width = 64;
        options.height = 48;
        options.seed = seed;
        const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
        // Copying by iterators keeps the zero bytes of the JPEG, at which a C string would end.
        writeWorkFile(item->getKey(), std::string(jpeg.begin(), jpeg.end()));
        complete(item->getKey(), ftJFIFJPEG);
        return item;
    }
};

// Bottom row first, blue-green-red, as the decoders store them.
void fillBuffer(Image::PixelBuffer& buffer, uint32_t bitsPerPixel) {
    // The arguments are width, bits per pixel and height, in that order.
    buffer.resize(3, bitsPerPixel, 2);
    const uint32_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) {
            uint8_t* pixel = buffer.getRow(y) + x * step;
            // Blue and red depend on the column and green on the row, in separate value ranges, so
            // swapped channels, a mirrored row or an upside-down picture each give a different
            // pixel.
            pixel[0] = uint8_t(0x10 + x);        // blue
            pixel[1] = uint8_t(0x40 + 0x10 * y);  // green
            pixel[2] = uint8_t(0x80 + 0x20 * x);  // red
            if (step == 4) pixel[3] = 0;          // no alpha: must still show opaque
        }
}

}  // namespace

TEST_F(Images, BitmapOfABufferIsUprightAndOpaque) {
    for (uint32_t bpp : {24u, 32u}) {
        Image::PixelBuffer buffer;
        fillBuffer(buffer, bpp);
        const wxBitmap bitmap = ScanResultItem::makeBitmap(buffer);
        ASSERT_TRUE(bitmap.IsOk()) << bpp;
        EXPECT_EQ(bitmap.GetWidth(), 3);
        EXPECT_EQ(bitmap.GetHeight(), 2);
        // Buffer row 1 is the top row: column 0 has red 0x80, green 0x40 + 0x10 = 0x50 and blue
        // 0x10.
        EXPECT_EQ(GuiSession::pixel(bitmap, 0, 0), 0x805010u) << bpp << " bits: top row is the buffer's last";
        EXPECT_EQ(GuiSession::pixel(bitmap, 2, 0), 0xC05012u) << bpp;
        // Bitmap row 1 is buffer row 0, so green stays 0x40; column 1 gives red 0xA0 and blue
        // 0x11.
        EXPECT_EQ(GuiSession::pixel(bitmap, 1, 1), 0xA04011u) << bpp;
        const wxImage image = bitmap.ConvertToImage();
        // A bitmap without an alpha channel is opaque as well, so alpha is compared where there is
        // one.
        if (image.HasAlpha()) {
            EXPECT_EQ(image.GetAlpha(1, 1), 255) << bpp;
        }
    }
    // An empty buffer gives an invalid bitmap, which callers can test with IsOk.
    EXPECT_FALSE(ScanResultItem::makeBitmap(Image::PixelBuffer()).IsOk());
}

TEST_F(Images, ImageResultsSetTheStates) {
    Image::PixelBuffer picture;
    fillBuffer(picture, 32);
    struct Case {
        // Kept as a plain integer so that the table can hold 9, a result the model does not know;
        // it is cast at the call.
        int32_t result;
        const Image::PixelBuffer* image;
        ImageState state;
        bool notified;
    };
    const Case cases[] = {
        {Success, &picture, ImageState::Loaded, true},
        {Success, nullptr, ImageState::Failed, true},  // nothing to show
        {Unsupported, nullptr, ImageState::Unsupported, true},
        {Failed, nullptr, ImageState::Failed, true},
        {Canceled, nullptr, ImageState::Idle, true},
        {9, nullptr, ImageState::Generating, false},  // unknown results change nothing
    };
    for (const Case& c : cases) {
        for (bool thumbnail : {true, false}) {
            ScanResultItem* item = addContent(ftJFIFJPEG);
            // The request moves the item to Generating. Without it, a canceled result that leads
            // to Idle would look the same as one that changed nothing.
            thumbnail ? item->requestThumbnail() : item->requestPreview();
            handler.take();
            // Both caches use the same key, so the address of the cache is what tells the model
            // whether a thumbnail or a preview is meant.
            Image::ImageCache& cache = thumbnail ? model.getThumbnailCache() : model.getPreviewCache();
            model.handleImageReady(&cache, item->getKey(), EImageParseResult(c.result), c.image);
            EXPECT_EQ(thumbnail ? item->getThumbnailState() : item->getPreviewState(), c.state)
                << "result " << c.result << (thumbnail ? " thumbnail" : " preview");
            std::vector<Call> expected;
            if (c.notified) expected.push_back({thumbnail ? "thumbnail" : "preview", item->getKey()});
            EXPECT_EQ(handler.take(), expected) << "result " << c.result;
            // A result for one kind of image must leave the other kind's state alone.
            EXPECT_EQ(thumbnail ? item->getPreviewState() : item->getThumbnailState(), ImageState::Idle);
        }
    }
    // A result whose item is gone is dropped without a notice.
    model.handleImageReady(&model.getThumbnailCache(), folder / "KX-none", Success, &picture);
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(Images, ExpiredImageGoesBackToIdle) {
    Image::PixelBuffer picture;
    fillBuffer(picture, 24);
    ScanResultItem* item = addContent(ftJFIFJPEG);
    model.setThumbnailGeneratingBitmap(fcImage, solid(4, 4, *wxBLUE));
    model.handleImageReady(&model.getThumbnailCache(), item->getKey(), Success, &picture);
    ASSERT_EQ(item->getThumbnailState(), ImageState::Loaded);
    // The decoded bitmap is shown at its own width of 3; this path does not pad it to the
    // thumbnail size.
    EXPECT_EQ(item->getThumbnailBitmap().GetWidth(), 3);
    handler.take();

    model.handleImageExpired(&model.getThumbnailCache(), item->getKey());

    EXPECT_EQ(item->getThumbnailState(), ImageState::Idle);
    EXPECT_EQ(handler.take(), (std::vector<Call>{{"thumbnail", item->getKey()}}));
    EXPECT_EQ(centre(item->getThumbnailBitmap()), 0x0000FFu) << "the generating placeholder again";
    // Expiry sends a notice when it changes the state, so a second one for the same item stays
    // silent, as does one for an unknown key.
    model.handleImageExpired(&model.getThumbnailCache(), item->getKey());  // already Idle
    model.handleImageExpired(&model.getPreviewCache(), folder / "KX-none");
    EXPECT_TRUE(handler.calls.empty());
}

TEST_F(Images, PlaceholdersArePaddedToTheThumbnailSize) {
    model.setThumbnailGeneratingBitmap(fcImage, solid(10, 6, *wxRED));
    const wxBitmap& padded = model.getPlaceholder(Placeholder::ThumbnailGenerating, fcImage);
    ASSERT_TRUE(padded.IsOk());
    EXPECT_EQ(padded.GetWidth(), kThumbWidth);
    EXPECT_EQ(padded.GetHeight(), kThumbHeight);
    // Drawn at ((32 - 10) / 2, (24 - 6) / 2) = (11, 9).
    EXPECT_EQ(GuiSession::pixel(padded, 11, 9), 0xFF0000u);
    // The last pixel inside the drawn bitmap: 11 + 10 - 1 = 20 and 9 + 6 - 1 = 14.
    EXPECT_EQ(GuiSession::pixel(padded, 20, 14), 0xFF0000u);

    const wxBitmap exact = solid(kThumbWidth, kThumbHeight, *wxGREEN);
    model.setPreviewFailedBitmap(fcVideo, exact);
    // IsSameAs compares the shared bitmap data, not the pixels, so a bitmap already of the right
    // size must be kept as it is and not redrawn.
    EXPECT_TRUE(model.getPlaceholder(Placeholder::PreviewFailed, fcVideo).IsSameAs(exact));

    const wxBitmap larger = solid(40, 30, *wxBLUE);
    EXPECT_EQ(model.padToThumbnailSize(larger).GetWidth(), kThumbWidth);
    model.setThumbnailFailedBitmap(7, larger);  // no such category: ignored
    EXPECT_FALSE(model.getPlaceholder(Placeholder::ThumbnailFailed, fcOther).IsOk());
}

TEST_F(Images, PlaceholderFollowsStateAndCategory) {
    // Red is the placeholder's index plus one and blue marks audio, so one pixel names both the
    // state and the category: index 4 for audio reads 0x050080.
    const wxColour colours[Placeholder::PlaceholderCount] = {wxColour(1, 0, 0), wxColour(2, 0, 0), wxColour(3, 0, 0),
                                                            wxColour(4, 0, 0), wxColour(5, 0, 0), wxColour(6, 0, 0)};
    for (uint32_t category : {uint32_t(fcImage), uint32_t(fcAudio)}) {
        const unsigned char blue = category == fcAudio ? 0x80 : 0;
        auto tinted = [&](int which) {
            return solid(8, 8, wxColour(colours[which].Red(), 0, blue));
        };
        model.setPreviewGeneratingBitmap(category, tinted(Placeholder::PreviewGenerating));
        model.setPreviewFailedBitmap(category, tinted(Placeholder::PreviewFailed));
        model.setPreviewUnsupportedBitmap(category, tinted(Placeholder::PreviewUnsupported));
        model.setThumbnailGeneratingBitmap(category, tinted(Placeholder::ThumbnailGenerating));
        model.setThumbnailFailedBitmap(category, tinted(Placeholder::ThumbnailFailed));
        model.setThumbnailUnsupportedBitmap(category, tinted(Placeholder::ThumbnailUnsupported));
    }
    auto shows = [](int which, bool audio) { return (unsigned(which + 1) << 16) | (audio ? 0x80u : 0u); };

    ScanResultItem* photo = addContent(ftJFIFJPEG);
    EXPECT_EQ(centre(photo->getThumbnailBitmap()), shows(Placeholder::ThumbnailGenerating, false));
    // Still recovering: the preview waits without asking the cache.
    EXPECT_EQ(centre(photo->getPreviewBitmap()), shows(Placeholder::PreviewGenerating, false));
    EXPECT_EQ(photo->getPreviewState(), ImageState::Idle);

    complete(photo->getKey(), ftJFIFJPEG);
    handler.take();
    // Reading the preview bitmap of a recovered item also sends the request to the cache, while
    // the placeholder is returned at once.
    EXPECT_EQ(centre(photo->getPreviewBitmap()), shows(Placeholder::PreviewGenerating, false));
    EXPECT_EQ(photo->getPreviewState(), ImageState::Generating) << "a recovered item's preview is asked for";
    EXPECT_NE(model.getPreviewCache().findItem(photo->getKey())->request, nullptr);
    EXPECT_TRUE(handler.calls.empty()) << "asking does not notify";
    photo->cancelPreview();
    EXPECT_EQ(photo->getPreviewState(), ImageState::Idle);
    // Canceling has to withdraw the request from the cache too, not just reset the item's state.
    EXPECT_EQ(model.getPreviewCache().findItem(photo->getKey())->request, nullptr);

    // The states are set by hand, which selects the failed placeholders without a decode that
    // fails.
    photo->setThumbnailState(ImageState::Failed);
    photo->setPreviewState(ImageState::Failed);
    EXPECT_EQ(centre(photo->getThumbnailBitmap()), shows(Placeholder::ThumbnailFailed, false));
    EXPECT_EQ(centre(photo->getPreviewBitmap()), shows(Placeholder::PreviewFailed, false));

    ScanResultItem* song = addContent(ftMP3);
    // Completing as a type that is not an image makes both states Unsupported, so none is set by
    // hand here.
    complete(song->getKey(), ftMP3);
    EXPECT_EQ(centre(song->getThumbnailBitmap()), shows(Placeholder::ThumbnailUnsupported, true));
    EXPECT_EQ(centre(song->getPreviewBitmap()), shows(Placeholder::PreviewUnsupported, true));
}

TEST_F(Images, ThumbnailsAndPreviewsOfJpegWorkFilesArrive) {
    std::vector<ScanResultItem*> items;
    for (uint32_t seed = 1; seed <= 3; ++seed) items.push_back(addJpeg(seed));
    for (ScanResultItem* item : items) item->requestThumbnail();
    // Drops the notices of the set-up, so that the count further down covers what the deliveries
    // sent.
    handler.take();

    ASSERT_TRUE(deliverUntil([&] {
        // Waits for the end of Generating and not for Loaded: a failed decode then ends the wait
        // at once and is reported with its key below, instead of running into the time limit.
        for (ScanResultItem* item : items)
            if (item->getThumbnailState() == ImageState::Generating) return false;
        return true;
    }));

    for (ScanResultItem* item : items) {
        ASSERT_EQ(item->getThumbnailState(), ImageState::Loaded) << item->getKey();
        const wxBitmap& bitmap = item->getThumbnailBitmap();
        ASSERT_EQ(bitmap.GetWidth(), kThumbWidth);
        ASSERT_EQ(bitmap.GetHeight(), kThumbHeight);
        // The picture is red to the right and green towards the bottom.
        const unsigned topRight = GuiSession::pixel(bitmap, kThumbWidth - 2, 1);
        const unsigned bottomLeft = GuiSession::pixel(bitmap, 1, kThumbHeight - 2);
        EXPECT_GT(topRight >> 16, 180u) << std::hex << topRight;
        EXPECT_LT(topRight >> 8 & 0xFF, 80u) << std::hex << topRight;
        EXPECT_LT(bottomLeft >> 16, 80u) << std::hex << bottomLeft;
        EXPECT_GT(bottomLeft >> 8 & 0xFF, 180u) << std::hex << bottomLeft;
    }
    std::vector<Call> calls = handler.take();
    // The thumbnails may finish in any order, so the notices are counted per item and not compared
    // as a sequence.
    for (ScanResultItem* item : items)
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Call{"thumbnail", item->getKey()}), 1) << item->getKey();

    ScanResultItem* shown = items[1];
    // Called for its request; the bitmap returned now is not looked at.
    shown->getPreviewBitmap();
    ASSERT_TRUE(deliverUntil([&] { return shown->getPreviewState() != ImageState::Generating; }));
    ASSERT_EQ(shown->getPreviewState(), ImageState::Loaded);
    EXPECT_EQ(shown->getPreviewBitmap().GetWidth(), 64) << "previews are never enlarged";
    EXPECT_EQ(shown->getPreviewBitmap().GetHeight(), 48);
    EXPECT_EQ(handler.take(), (std::vector<Call>{{"preview", shown->getKey()}}));
}
