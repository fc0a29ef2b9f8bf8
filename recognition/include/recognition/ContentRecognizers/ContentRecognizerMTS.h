#pragma once
// MPEG transport streams, with or without a 4-byte prefix per packet: the run
// of packets that start with the sync byte.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerMTS final : public ContentRecognizer {
public:
    explicit ContentRecognizerMTS(Utils::DataView* view);
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    // The sync byte at 0 or 4, a packet length of 188 to 207 bytes, and 200
    // packets in a row. Sets the packet start and length even when false.
    bool checkHeader() override;
    // Whole packets from offset 0 (prefixes included) up to the first
    // missing sync byte, probing every 2048th packet first.
    uint64_t getFileSize() override;

    uint64_t getPacketStart() const { return m_packetStart; }
    uint32_t getPacketLength() const { return m_packetLength; }

private:
    uint64_t m_packetStart = 0;
    uint32_t m_packetLength = 0;
};

}  // namespace ContentRecognition
