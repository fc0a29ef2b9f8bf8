#include "recognition/ContentRecognizers/ContentRecognizerAdvancedAudioCoding.h"

#include <cstring>

#include "fileinf/AACParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerAdvancedAudioCoding::ContentRecognizerAdvancedAudioCoding(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiAdvancedAudioCoding]),
      m_parser(*view, contentTypeTable[ctiAdvancedAudioCoding]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerAdvancedAudioCoding::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerAdvancedAudioCoding>(view);
}

namespace {

// An ADTS header (7 bytes) as the parser takes the first one: syncword,
// layer 0, a sampling index below 13 and a frame length other than 0.
bool isFirstADTSHeader(const uint8_t* h) {
    return h[0] == 0xFF && (h[1] & 0xF6) == 0xF0 && ((h[2] >> 2) & 0x0F) < 13 &&
           FileInf::getADTSFrameLength(h) != 0;
}

}  // namespace

// A leading tag, or the first frame header where the walk looks for it: at
// the start or up to 3 bytes further. Erased flash (all 0xFF) fails the
// layer bits.
bool ContentRecognizerAdvancedAudioCoding::preFilter(const uint8_t* head) {
    if (std::memcmp(head, "ID3", 3) == 0) return true;
    for (int at = 0; at <= 3; ++at)
        if (isFirstADTSHeader(head + at)) return true;
    return false;
}

bool ContentRecognizerAdvancedAudioCoding::checkHeader() {
    return m_parser.parseOnce<FileInf::AACParser>(FileInf::Parser::pfEndOffset);
}

uint64_t ContentRecognizerAdvancedAudioCoding::getFileSize() {
    if (!m_parser.get()) return 0;
    // Frames have no end of their own: sized to where they stop, unproven.
    const uint64_t end = m_parser.get()->getEndOffset();
    setWalked(end);
    return end;
}

}  // namespace ContentRecognition
