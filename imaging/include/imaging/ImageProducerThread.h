#pragma once
// One worker of an ImageProducerPool: takes requests, decodes them with its
// own ImageLoader, scales the results and pushes a response for every
// request it took. Started by its constructor; the destructor stops it
// (a running decode is cancelled) and joins it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/CriticalSection.h"
#include "framework/Thread.h"
#include "imaging/ImageParseResult.h"

namespace Image {

class ImageLoader;
class ImageProducerPool;
struct ImageRequest;
struct ImageResponse;

class ImageProducerThread : public Threads::Thread {
public:
    // The pool must outlive the thread.
    explicit ImageProducerThread(ImageProducerPool& pool);
    ~ImageProducerThread() override;

    // Any thread: stops the current decode and every later one.
    void cancel();

protected:
    int32_t run() override;

private:
    bool isCanceled(const ImageRequest& request) const;
    // Decodes and scales one half; the buffer comes back only on Success.
    EImageParseResult produce(const ImageRequest& request, int32_t boxWidth, int32_t boxHeight, int32_t mode,
                              bool mustScale, std::unique_ptr<class PixelBuffer>& image);
    void handle(std::unique_ptr<ImageRequest> request);

    CriticalSection m_lock;  // guards m_loader against cancel()
    ImageProducerPool& m_pool;
    std::unique_ptr<ImageLoader> m_loader;
    std::atomic<bool> m_cancel{false};
};

}  // namespace Image
