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
    // Sized, but nothing in its bytes proves the end: a type without an end
    // of its own, a recorded size its structure does not confirm, a check the
    // format carries (or the decode that proves a photo) that could not take
    // its bytes. The find holds every byte it was sized to and is never
    // whole. What a recognizer answers unless it proves its end.
    unproven,
    // At its own end, but the check that would prove it went past what its
    // size allows (time or memory): not proven, as unproven.
    tooCostly,
};

// Whether `end` names the find whole: its own end found (marked), or its
// structure stopping right there (walkStops, as long as the bytes after it
// could be read).
constexpr bool provesEnd(FileEnd end) { return end == FileEnd::marked || end == FileEnd::walkStops; }

struct ContentAnalysisResult {
    // The analyzer's type object; valid while the analyzer lives.
    ContentType* contentType = nullptr;
    // The record's only FileType id, or the id the recognizer chose; 0 when
    // the record lists several and the recognizer set none.
    uint32_t fileType = 0;
    uint64_t startOffset = 0;  // byte offset of the file in the scanned view
    uint64_t endOffset = 0;    // just past the file's last byte
    FileEnd end = FileEnd::unproven;
    // Proofs of the find still running on the analyzer's workers: until they
    // are ready, the fields above are as if each were whole, and
    // proofs->applyTo settles them. Null when there is nothing to wait for.
    std::shared_ptr<FindProofs> proofs;
};

}  // namespace ContentRecognition
