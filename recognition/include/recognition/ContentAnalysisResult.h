#pragma once
// One file recognised by the content scan. Copied by value when taken.
#include <cstdint>
#include <memory>

namespace ContentRecognition {

class ContentType;
class FindProofs;

// How a file's end was placed.
enum class FileEnd {
    // Where its structure stops: the bytes right after it decided, so the end
    // holds only if they could be read.
    walkStops,
    // By the file's own data: an end marker, or a size it records.
    marked,
    // Not found: the data ran out first (the medium's end, or bytes that could
    // not be read); the file is cut short at endOffset.
    cutShort,
    // Not found: the file's structure breaks off at endOffset (a length that
    // leads to bytes that are not the format's, a chain without its end
    // record, another file's data in its own, its image never reached); the
    // find holds what came before, cut short.
    broken,
    // At its own end, but the check that would prove its bytes whole could
    // not take them: not proven, the find holds every byte up to endOffset.
    unproven,
    // At its own end, but the check that would prove it went past what its
    // size allows (time or memory): not proven, as unproven.
    tooCostly,
};

struct ContentAnalysisResult {
    // The analyzer's type object; valid while the analyzer lives.
    ContentType* contentType = nullptr;
    // The record's only FileType id, or the id the recognizer chose; 0 when
    // the record lists several and the recognizer set none.
    uint32_t fileType = 0;
    uint64_t startOffset = 0;  // byte offset of the file in the scanned view
    uint64_t endOffset = 0;    // just past the file's last byte
    FileEnd end = FileEnd::walkStops;
    // Proofs of the find still running on the analyzer's workers: until they
    // are ready, the fields above are as if each were whole, and
    // proofs->applyTo settles them. Null when there is nothing to wait for.
    std::shared_ptr<FindProofs> proofs;
};

}  // namespace ContentRecognition
