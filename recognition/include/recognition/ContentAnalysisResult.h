#pragma once
// One file recognised by the content scan. Copied by value when taken.
#include <cstdint>

namespace ContentRecognition {

class ContentType;

struct ContentAnalysisResult {
    // The analyzer's type object; valid while the analyzer lives.
    ContentType* contentType = nullptr;
    // The record's only FileType id, or the id the recognizer chose; 0 when
    // the record lists several and the recognizer set none.
    uint32_t fileType = 0;
    uint64_t startOffset = 0;  // byte offset of the file in the scanned view
    uint64_t endOffset = 0;    // just past the file's last byte
    // Just past the furthest byte read while recognising the file (at least
    // endOffset): bytes up to there may have decided its size.
    uint64_t readEnd = 0;
};

}  // namespace ContentRecognition
