#include "recognition/ContentRecognizers/ContentRecognizerMTS.h"

#include "fileinf/DataView.h"
#include "recognition/ContentRecognizers/MediaReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerMTS::ContentRecognizerMTS(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiMTS]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerMTS::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerMTS>(view);
}

namespace {

constexpr uint8_t syncByte = 0x47;
constexpr uint32_t plainPacketLength = 188;
constexpr uint32_t packetLengthsTried = 20;  // 188 to 207
constexpr uint64_t packetsChecked = 200;
constexpr uint64_t coarseStep = 2048;

// Whether packet n starts with the sync byte; a read that fails counts as no.
bool hasSync(Utils::DataView& view, uint64_t start, uint32_t length, uint64_t n) {
    const uint8_t* byte = Utils::DataView::fetch(view, 1, start + n * length);
    return byte != nullptr && *byte == syncByte;
}

}  // namespace

bool ContentRecognizerMTS::checkHeader() {
    const uint8_t* head = Utils::DataView::fetchExact(view(), 512, 0);
    if (head[0] == syncByte)
        m_packetStart = 0;
    else if (head[4] == syncByte)
        m_packetStart = 4;
    else
        return false;
    m_packetLength = 0;
    for (uint32_t i = 0; i < packetLengthsTried; ++i)
        if (head[m_packetStart + plainPacketLength + i] == syncByte) {
            m_packetLength = plainPacketLength + i;
            break;
        }
    if (m_packetLength == 0) return false;
    for (uint64_t k = 0; k < packetsChecked; ++k)
        if (*Utils::DataView::fetchExact(view(), 1, m_packetStart + k * m_packetLength) != syncByte) return false;
    return true;
}

uint64_t ContentRecognizerMTS::getFileSize() {
    if (m_packetLength == 0) checkHeader();
    if (m_packetLength == 0) return 0;
    // Probes past the type's largest stream fail like a missing sync byte.
    MediaReads::BoundedView bounded = MediaReads::boundedToType(view(), contentTypeTable[ctiMTS]);
    uint64_t n = packetsChecked;
    while (hasSync(bounded, m_packetStart, m_packetLength, n)) n += coarseStep;
    // Back to the last coarse probe that held (200 stays when the first failed).
    if (n >= coarseStep) n -= coarseStep;
    while (hasSync(bounded, m_packetStart, m_packetLength, n)) ++n;
    // Packets have no end of their own: sized to where they stop, unproven.
    setWalked(n * m_packetLength);
    return n * m_packetLength;
}

}  // namespace ContentRecognition
