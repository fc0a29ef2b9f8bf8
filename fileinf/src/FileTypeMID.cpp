#include "FileTypeMID.h"

#include <cstring>

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypeMID::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeMID>(view, size, info);
}

bool FileTypeMID::analyze() {
    const uint8_t* header = DataView::fetchExact(*this, 14, 0);
    uint64_t position = uint64_t(Bytes::be32(header + 4)) + 8;
    const uint32_t tracks = Bytes::be16(header + 10);
    // A declared track beyond the data rejects the file (the read throws); a
    // chunk other than a track ends the walk with the size found so far.
    for (uint32_t t = 0; t < tracks; ++t) {
        const uint8_t* chunk = DataView::fetchExact(*this, 8, position);
        if (std::memcmp(chunk, "MTrk", 4) != 0) break;
        position += 8 + uint64_t(Bytes::be32(chunk + 4));
    }
    m_info->setAudioChannels(tracks);
    m_info->setByteOrder(boMSB);
    m_info->setFileType(ftMID);
    m_info->setEstimatedFileSize(position);
    return true;
}

}  // namespace FileInf
