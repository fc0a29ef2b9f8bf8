#include "recognition/ContentRecognizers/ContentRecognizerGraphicsInterchangeFormat.h"

#include <cstring>

#include "ContentRecognizers/GifLzwCheck.h"
#include "ContentRecognizers/ImageReads.h"
#include "framework/LogEntry.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerGraphicsInterchangeFormat::ContentRecognizerGraphicsInterchangeFormat(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiGraphicsInterchangeFormat]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerGraphicsInterchangeFormat::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerGraphicsInterchangeFormat>(view);
}

namespace {

bool isSignature(const uint8_t* head) {
    return std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0;
}

// Bytes of a colour table whose size field (the low 3 bits of flags) is
// given, when the flags' top bit says there is one.
uint64_t colourTableBytes(uint8_t flags) { return (flags & 0x80) ? 3ull << ((flags & 7) + 1) : 0; }

}  // namespace

bool ContentRecognizerGraphicsInterchangeFormat::preFilter(const uint8_t* head) { return isSignature(head); }

bool ContentRecognizerGraphicsInterchangeFormat::checkHeader() { return isSignature(read(view(), 0, 6)); }

uint64_t ContentRecognizerGraphicsInterchangeFormat::getFileSize() {
    const uint64_t maxSize = contentTypeTable[ctiGraphicsInterchangeFormat].maxSize;
    const uint64_t first = 13 + colourTableBytes(read(view(), 6, 7)[4]);
    uint64_t pos = first;
    bool codesHold = true;
    // Skips data sub-blocks up to their zero-length end.
    const auto skipSubBlocks = [this, &pos, maxSize] {
        for (uint8_t length = 1; length != 0 && pos <= maxSize;) {
            length = read(view(), pos, 1)[0];
            pos += uint64_t(length) + 1;
        }
    };
    // Whole only at the trailer, every image's codes holding together. A
    // walk past the type's largest file ends
    // there, whatever follows; one that meets a byte that is no block, or
    // runs out of data, is a cut file kept up to there.
    try {
        while (pos <= maxSize) {
            const uint8_t label = read(view(), pos, 1)[0];
            switch (label) {
            case 0x21:  // extension: its label, then sub-blocks
                pos += 2;
                skipSubBlocks();
                break;
            case 0x2C: {  // image descriptor, local colour table, LZW code size, data
                const uint8_t* descriptor = read(view(), pos, 10);
                const uint64_t pixels = uint64_t(le16(descriptor + 5)) * le16(descriptor + 7);
                pos += 10 + colourTableBytes(descriptor[9]);
                GifLzwCheck codes(read(view(), pos, 1)[0], pixels);
                pos += 1;
                // The codes walked through the sub-blocks; where they go
                // wrong the image holds other bytes (cut, then filler),
                // but the walk goes on to keep every byte up to where the
                // blocks stop.
                for (uint8_t length = 1; length != 0 && pos <= maxSize;) {
                    length = read(view(), pos, 1)[0];
                    if (length && codesHold) codesHold = codes.take(read(view(), pos + 1, length), length);
                    pos += uint64_t(length) + 1;
                }
                if (!codes.holds()) codesHold = false;
                break;
            }
            case 0x01:
                pos += 1;
                break;
            case 0x3B:  // trailer
                if (!codesHold) {
                    setEnd(FileEnd::broken);
                    return pos + 1;
                }
                setEnd(FileEnd::marked);
                return pos + 1;
            default:
                KX_LOG(Log::llDebug) << "Unexpected GIF tag " << unsigned(label);
                return pos == first ? 0 : endNotFound(pos);
            }
        }
    } catch (const Utils::DataAccessError&) {
        return pos == first ? 0 : endNotFound(view().getSize());
    }
    return 0;
}

}  // namespace ContentRecognition
