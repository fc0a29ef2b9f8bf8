#pragma once
// The bounded hand-over of finished responses from the producer threads to
// the user-interface thread: 64 slots, a lock and two counting semaphores.
// Producers block while every slot is full; the user-interface thread takes
// without waiting.
#include <cstdint>
#include <memory>

#include "framework/CriticalSection.h"
#include "framework/Semaphore.h"
#include "imaging/ImageRequest.h"

namespace Image {

class ResponseRing {
public:
    static constexpr uint32_t kSlots = 64;

    ResponseRing();
    ResponseRing(const ResponseRing&) = delete;
    ResponseRing& operator=(const ResponseRing&) = delete;
    // Frees responses still held.
    ~ResponseRing();

    // Waits for a free slot without time-out.
    void push(std::unique_ptr<ImageResponse> response);
    // Null at once when no response waits.
    std::unique_ptr<ImageResponse> tryTake();
    // Waits without time-out.
    std::unique_ptr<ImageResponse> take();

private:
    std::unique_ptr<ImageResponse> takeSlot();

    CriticalSection m_lock;
    Semaphore m_free{int32_t(kSlots), int32_t(kSlots)};
    Semaphore m_filled{0, int32_t(kSlots)};
    std::unique_ptr<ImageResponse> m_slots[kSlots];
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};

}  // namespace Image
