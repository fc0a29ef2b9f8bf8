/*
 * Runs one background worker that turns requests into scaled pictures. run() polls the pool, and
 * handle() makes the thumbnail, then the preview, and pushes a single response even when the work
 * failed or was canceled. A stop request takes effect between requests, while cancel() is also
 * passed on to the loader.
 */
#include "imaging/ImageProducerThread.h"

#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include "imaging/ImageLoader.h"
#include "imaging/ImageProducerPool.h"
#include "imaging/ImageRequest.h"
#include "imaging/PixelBuffer.h"

namespace Image {

ImageProducerThread::ImageProducerThread(ImageProducerPool& pool) : m_pool(pool) { start(); }

ImageProducerThread::~ImageProducerThread() {
    requestStop();
    cancel();
    wait();
    // The loader is freed only after wait(), since run() uses it without the lock while decoding.
    std::lock_guard<CriticalSection> guard(m_lock);
    m_loader.reset();
}

void ImageProducerThread::cancel() {
    // Under the lock m_loader is either null or complete. If it is still null, the loader learns
    // of the cancel later, through the flag given to setStopFlag.
    std::lock_guard<CriticalSection> guard(m_lock);
    m_cancel.store(true);
    if (m_loader) m_loader->cancel();
}

bool ImageProducerThread::isCanceled(const ImageRequest& request) const {
    return m_cancel.load() || request.canceled.load();
}

int32_t ImageProducerThread::run() {
    setName("ImageProducerThread");
    // Background work: a scan's threads get the processors first. The
    // decoder program started from here inherits the priority.
    setPriority(1);
    {
        std::lock_guard<CriticalSection> guard(m_lock);
        m_loader = std::make_unique<ImageLoader>(m_pool.getProgramPath());
        m_loader->setStopFlag(&m_cancel);
    }
    while (!isStopRequested()) {
        std::unique_ptr<ImageRequest> request = m_pool.takeRequest();
        if (!request) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        handle(std::move(request));
    }
    return 1;
}

EImageParseResult ImageProducerThread::produce(const ImageRequest& request, int32_t boxWidth, int32_t boxHeight,
                                               int32_t mode, bool mustScale, std::unique_ptr<PixelBuffer>& image) {
    // An empty box means no picture is wanted: image is left alone and the result is Success, so a
    // request without a thumbnail goes on to its preview.
    if (boxWidth < 1 || boxHeight < 1) return Success;
    // A decode too big for memory fails this file only, not the program.
    try {
        auto buffer = std::make_unique<PixelBuffer>();
        // The loader serves one request after another, so both settings are renewed before each
        // load.
        m_loader->setTargetBox(boxWidth, boxHeight);
        m_loader->setOwnPictureOnly(request.ownPictureOnly);
        const EImageParseResult result = m_loader->loadImage(request.type, request.path, *buffer, mode);
        if (result != Success) return result;
        if (isCanceled(request)) return Canceled;
        if (!buffer->scaleToFit(boxWidth, boxHeight) && mustScale) return Failed;
        image = std::move(buffer);
        return Success;
    } catch (const std::bad_alloc&) {
        return Failed;
    }
}

void ImageProducerThread::handle(std::unique_ptr<ImageRequest> request) {
    auto response = std::make_unique<ImageResponse>();
    const ImageRequest& r = *request;
    // r stays valid after this move because only ownership changes hands. Once the response is
    // pushed, its receiver may free the request, so r must not be used after that.
    response->request = std::move(request);
    auto push = [&] { m_pool.pushResponse(std::move(response)); };
    // Also used when the whole thread was canceled, so the receiver can tell from the request
    // itself.
    auto markCanceled = [&] { response->request->canceled.store(true); };
    if (isCanceled(r)) {
        markCanceled();
        return push();
    }
    response->thumbnailResult =
        produce(r, r.thumbnailWidth, r.thumbnailHeight, ImageLoader::kModeThumbnail, true, response->thumbnail);
    if (response->thumbnailResult == Canceled) markCanceled();
    if (response->thumbnailResult != Success) return push();
    if (isCanceled(r)) {
        markCanceled();
        return push();
    }
    // A preview that cannot be scaled is delivered unscaled.
    response->previewResult =
        produce(r, r.previewWidth, r.previewHeight, ImageLoader::kModePreview, false, response->preview);
    push();
}

}  // namespace Image
