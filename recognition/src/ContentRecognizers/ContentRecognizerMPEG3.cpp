#include "recognition/ContentRecognizers/ContentRecognizerMPEG3.h"

#include <cstring>

#include "fileinf/MP3Parser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerMPEG3::ContentRecognizerMPEG3(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiMPEG3]), m_parser(*view, contentTypeTable[ctiMPEG3]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerMPEG3::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerMPEG3>(view);
}

namespace {

// A frame header (4 bytes) as the parser takes the first one: sync bits, a
// version and layer that exist, a bit-rate index from 1 to 14, a sample-rate
// index below 3 and an emphasis other than the reserved value.
bool isFirstFrameHeader(const uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    const uint8_t version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3, bitRateIndex = h[2] >> 4;
    return version != 1 && layer != 0 && bitRateIndex != 0 && bitRateIndex != 15 && ((h[2] >> 2) & 3) != 3 &&
           (h[3] & 3) != 2;
}

}  // namespace

// A leading tag, or the first frame header where the walk looks for it: at
// the start or up to 3 bytes further. Erased flash (all 0xFF) fails the
// bit-rate index.
bool ContentRecognizerMPEG3::preFilter(const uint8_t* head) {
    if (std::memcmp(head, "ID3", 3) == 0) return true;
    for (int at = 0; at <= 3; ++at)
        if (isFirstFrameHeader(head + at)) return true;
    return false;
}

bool ContentRecognizerMPEG3::checkHeader() {
    return m_parser.parseOnce<FileInf::MP3Parser>(FileInf::Parser::pfEndOffset);
}

uint64_t ContentRecognizerMPEG3::getFileSize() {
    // The record's only type, MP3, is the file's type from construction.
    const auto* parser = static_cast<const FileInf::MP3Parser*>(m_parser.get());
    if (!parser) return 0;
    // Frames have no end of their own: whole when tags close them or the
    // encoder's frame count is met. A stream that breaks off (the next one
    // starts inside its last frame, or its frames stop short of their count)
    // is broken there; one that merely found no end of its own is unproven.
    // Either keeps its frames as a partial find, and the type is matched
    // again where it stops.
    const uint64_t end = parser->getEndOffset();
    setWalked(end);
    // Its frames found again behind bytes that are no frames or behind
    // another file, or frames running on past its count, start a find of
    // their own.
    setNextStart(parser->getResumeOffset());
    if (parser->isEndConfirmed()) return endAt(end, true);
    if (parser->isBrokenOff() || end >= view().getSize()) return endNotFound(end);
    setEnd(FileEnd::unproven);
    return end;
}

}  // namespace ContentRecognition
