/*
 * Recognises a transport stream by finding the same sync byte at even distances. The first sync
 * byte fixes the start, the second the packet spacing, and a run of packets then has to confirm
 * both before the type is set.
 */
#include "FileTypeMTS.h"

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

namespace {

constexpr uint8_t syncByte = 0x47;  // 'G'
constexpr uint64_t packetSize = 188;
constexpr int packetsChecked = 200;

}  // namespace

std::unique_ptr<FileTypeHandler> FileTypeMTS::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeMTS>(view, size, info);
}

bool FileTypeMTS::analyze() {
    auto byteAt = [this](uint64_t offset) { return *Utils::DataView::fetchExact(*this, 1, offset); };
    // Plain packets, or packets with a four-byte prefix (time code).
    uint64_t start = 0;
    if (byteAt(0) != syncByte) {
        if (byteAt(4) != syncByte) return false;
        start = 4;
    }
    uint64_t size = 0;
    // Tries spacings from 188 to 207 and keeps the smallest that fits. With the four-byte prefix
    // the first sync byte is at 4 and the next at 196, so extra is 4 and size 192.
    for (uint64_t extra = 0; extra < 20 && !size; ++extra)
        if (byteAt(start + packetSize + extra) == syncByte) size = packetSize + extra;
    if (!size) return false;
    // With 188-byte packets the last check reads offset 199 * 188 = 37412.
    for (int k = 0; k < packetsChecked; ++k)
        if (byteAt(start + k * size) != syncByte) return false;
    m_info->setFileType(ftMTS);
    return true;
}

}  // namespace FileInf
