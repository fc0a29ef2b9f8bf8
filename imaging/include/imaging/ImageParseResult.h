#pragma once
// Outcome of one decode half (thumbnail or preview), as the caches report it.
#include <cstdint>
#include <string>

enum EImageParseResult : int32_t {
    Success = 0,      // an image was produced, or nothing was asked for this half
    Unsupported = 1,  // the file type has no decoder
    Failed = 2,       // decoding or scaling failed
    Canceled = 3,     // abandoned, or no response yet
};

namespace Image {
// "Success", "Unsupported", "Failed", "Canceled"; other values
// "(EImageParseResult) " + number.
std::string getParseResultName(int32_t result);
}  // namespace Image
