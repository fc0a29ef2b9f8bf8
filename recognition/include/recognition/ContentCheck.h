#pragma once
// Checks the bytes of a file that came from elsewhere (a deleted file read
// from its first cluster on) as the content scan checks a find: the types
// whose signature matches at its start are tried in the scan's order, and the
// first whose recognizer sizes it tells how its own structure ends there.
#include <cstdint>

#include "recognition/ContentAnalysisResult.h"

namespace Utils {
class DataView;
}

namespace ContentRecognition {

class ContentTypeRegister;

struct ContentCheck {
    bool known = false;     // a recognizer sized it; the three below hold only then
    uint32_t fileType = 0;  // as the recognizer chose
    uint64_t size = 0;      // from the view's offset 0
    FileEnd end = FileEnd::unproven;
    // Whether a file of `fileSize` bytes at the view's start holds what the
    // check found: an end of its own, proven by its bytes, exactly at its
    // size (an end before it leaves bytes after it that nothing proves: those
    // of another file written over its start). No verdict, an end its bytes
    // do not prove, one cut short or broken (a checksum that fails counts as
    // broken, whatever its size) proves nothing: false.
    bool holdsTogether(uint64_t fileSize) const {
        return known && provesEnd(end) && size == fileSize;
    }
};

// `view` starts at the file's first byte and goes on as the medium does (the
// scan would see the same bytes there). Signature-only types and types
// without a recognizer of their own give no verdict (known false). Reads the
// view; used by one thread at a time.
ContentCheck checkContent(const ContentTypeRegister& types, Utils::DataView& view);
// Over the shipped register.
ContentCheck checkContent(Utils::DataView& view);

// Whether the view's first bytes start a file of a type checkContent tries:
// its signature matches there, and a type that checks its header first finds
// it sound. A look at the start only, no verdict on the rest.
bool startsKnownType(const ContentTypeRegister& types, Utils::DataView& view);
bool startsKnownType(Utils::DataView& view);

}  // namespace ContentRecognition
