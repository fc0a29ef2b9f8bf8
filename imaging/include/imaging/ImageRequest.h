#pragma once
// A decode request and its response, the records handed between the image
// caches, the producer pool and its threads.
//
// A request is owned by the pool while queued, then by the producer that
// took it, then by its response; a response by the producer, then the ring,
// then the user-interface thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/ImageParseResult.h"
#include "imaging/PixelBuffer.h"

namespace Image {

struct ImageRequest {
    std::string path;
    uint32_t type = 0;  // FileType
    // A side below 1: that half is not wanted.
    int32_t thumbnailWidth = 0;
    int32_t thumbnailHeight = 0;
    int32_t previewWidth = 0;
    int32_t previewHeight = 0;
    int32_t priority = 1;  // smaller first
    // Only the file's own picture data is shown, never a preview embedded in
    // it (a photo that is not whole: its camera preview looks whole).
    bool ownPictureOnly = false;
    // Written by the user-interface thread, read by the producer holding it.
    std::atomic<bool> canceled{false};

    ImageRequest() = default;
    ImageRequest(const ImageRequest& other)
        : path(other.path), type(other.type), thumbnailWidth(other.thumbnailWidth),
          thumbnailHeight(other.thumbnailHeight), previewWidth(other.previewWidth),
          previewHeight(other.previewHeight), priority(other.priority), ownPictureOnly(other.ownPictureOnly),
          canceled(other.canceled.load()) {}
    ImageRequest& operator=(const ImageRequest&) = delete;
};

struct ImageResponse {
    std::unique_ptr<ImageRequest> request;
    std::unique_ptr<PixelBuffer> thumbnail;
    std::unique_ptr<PixelBuffer> preview;
    EImageParseResult thumbnailResult = Canceled;
    EImageParseResult previewResult = Canceled;
};

}  // namespace Image
