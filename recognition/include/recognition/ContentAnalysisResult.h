#pragma once
// One file recognised by the content scan. Copied by value when taken.
#include <cstdint>

namespace ContentRecognition {

class ContentType;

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
    // format carries that could not be made. The find holds every byte it was
    // sized to and is never whole. What a recognizer answers unless it proves
    // its end.
    unproven,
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
};

}  // namespace ContentRecognition
