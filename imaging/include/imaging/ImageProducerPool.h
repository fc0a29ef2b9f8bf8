#pragma once
// The decode workers of one image cache: a request queue ordered by
// priority key (first in, first out within a key), producer threads, and the
// response ring. Everything but takeRequest and pushResponse is called on
// the user-interface thread.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/CriticalSection.h"
#include "imaging/ImageRequest.h"
#include "imaging/ResponseRing.h"

namespace Image {

class ImageProducerThread;

// Processors in the process's affinity mask.
uint32_t countProcessAffinityCpus();
// The count minus one when above one, else the count.
uint32_t defaultProducerThreadCount();

class ImageProducerPool {
public:
    // Starts defaultProducerThreadCount() threads.
    explicit ImageProducerPool(std::string programPath);
    ImageProducerPool(const ImageProducerPool&) = delete;
    ImageProducerPool& operator=(const ImageProducerPool&) = delete;
    // Drops queued requests, stops every thread (cancelling running decodes)
    // and frees undelivered responses; no thread is left afterwards.
    ~ImageProducerPool();

    // 0 counts as 1.
    void setThreadCount(uint32_t count);
    uint32_t getThreadCount() const { return m_target; }
    // Threads actually alive (stopping ones included).
    size_t getLiveThreadCount() const { return m_threads.size(); }
    // Reaps ended threads, starts missing ones, asks the oldest surplus ones
    // to stop.
    void adjustThreads();

    // Queues a copy and returns it: the caller's handle for cancel and for
    // matching the response. Valid until cancelled while queued, or until
    // the response carrying it is freed.
    ImageRequest* submit(const ImageRequest& request);
    // A queued request is freed at once; one a producer holds is marked and
    // answered Canceled.
    void cancel(ImageRequest* request);
    // Null when none waits.
    std::unique_ptr<ImageResponse> takeResponse();

    // Producer side.
    std::unique_ptr<ImageRequest> takeRequest();
    void pushResponse(std::unique_ptr<ImageResponse> response);
    const std::string& getProgramPath() const { return m_programPath; }

private:
    std::string m_programPath;
    CriticalSection m_lock;  // guards m_queue
    std::map<int32_t, std::list<std::unique_ptr<ImageRequest>>> m_queue;
    ResponseRing m_ring;
    std::vector<std::unique_ptr<ImageProducerThread>> m_threads;
    uint32_t m_target = 1;
};

}  // namespace Image
