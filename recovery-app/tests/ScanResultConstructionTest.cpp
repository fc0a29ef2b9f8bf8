// The caches' budgets and producer threads as the model sets them up.
#include <gtest/gtest.h>

#include "imaging/ImageCache.h"
#include "imaging/ImageProducerPool.h"
#include "recovery-app/ScanResult.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

using KXApp::ScanResult;

// A budget below 30 thumbnails at 4 bytes a pixel is replaced by one computed from the size, 160
// bytes a pixel or 40 thumbnails, cut to whole MiB. For 160 x 120, 2 MiB falls short and 3,072,000
// / 2^20 = 2.9 gives 2 again. A budget that is large enough passes unchanged.
TEST(ScanResultConstruction, ThumbnailBudgetHoldsThirtyThumbnails) {
    struct Case {
        int32_t megabytes, width, height;
        int64_t expected;
    };
    const Case cases[] = {
        {2, 160, 120, 2},        // 2,097,152 < 2,304,000: 160 x 120 x 160 / 2^20 = 2
        {64, 160, 120, 64},      // enough
        {3, 160, 120, 3},        // 3,145,728 >= 2,304,000
        {1, 400, 300, 18},       // 400 x 300 x 160 / 2^20 = 18.3
        {4096, 160, 120, 4096},  // 4 GiB in bytes does not fit 32 bits
        {-1, 160, 120, 2},       // a value of the wrong type
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanResult::thumbnailBudgetMB(c.megabytes, c.width, c.height), c.expected)
            << c.megabytes << " MiB " << c.width << "x" << c.height;
}

// The floor here is five previews and the replacement eight: 1920 x 1080 x 4 x 5 = 41,472,000
// bytes, and x 8 gives 66,355,200, or 63 whole MiB.
TEST(ScanResultConstruction, PreviewBudgetHoldsFivePreviews) {
    struct Case {
        int32_t megabytes, width, height;
        int64_t expected;
    };
    const Case cases[] = {
        {1, 1920, 1080, 63},   // below 1920 x 1080 x 20 = 41,472,000: x 32 / 2^20 = 63.3
        {39, 1920, 1080, 63},  // 40,894,464 is still below
        {40, 1920, 1080, 40},  // 41,943,040 is enough
        {2048, 640, 480, 2048},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanResult::previewBudgetMB(c.megabytes, c.width, c.height), c.expected)
            << c.megabytes << " MiB " << c.width << "x" << c.height;
}

// One processor is left free, within 1 to 4 threads. The count is unsigned, so 0 has to be caught
// before one is subtracted, or it would wrap round and come out as 4.
TEST(ScanResultConstruction, ThumbnailThreadsFollowTheProcessors) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {8, 4}, {64, 4}};
    for (const auto& [processors, threads] : cases)
        EXPECT_EQ(ScanResult::thumbnailThreadCount(processors), threads) << processors << " processors";
}

TEST(ScanResultConstruction, CachesGetTheBudgetsAndThreads) {
    LogCapture log;
    ScratchFolder folder;
    {
        // Both budgets are too small, so the sizes below show that the constructor corrects them
        // before it sets up the caches.
        ScanResult model(2, 160, 120, 1, 1920, 1080, folder / "Pixmorn");
        EXPECT_EQ(model.getThumbnailCache().getCacheSizeMB(), 4u) << "2 MiB rounds to 2, then the minimum";
        EXPECT_EQ(model.getPreviewCache().getCacheSizeMB(), 63u);
        // The expected count is taken from the machine running the test, so no fixed number would
        // do.
        EXPECT_EQ(model.getThumbnailCache().getPool().getThreadCount(),
                  ScanResult::thumbnailThreadCount(Image::countProcessAffinityCpus()));
        EXPECT_EQ(model.getPreviewCache().getPool().getThreadCount(), 1u);
        EXPECT_EQ(model.getThumbnailSize(), wxSize(160, 120));
        EXPECT_EQ(model.getItemCount(), 0u);
    }
    ScanResult large(64, 160, 120, 4096, 640, 480, folder / "Pixmorn");
    EXPECT_EQ(large.getThumbnailCache().getCacheSizeMB(), 64u);
    EXPECT_EQ(large.getPreviewCache().getCacheSizeMB(), 4096u);
}
