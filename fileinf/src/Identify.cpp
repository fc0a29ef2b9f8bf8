#include "fileinf/Identify.h"

#include "fileinf/FileTypeRegistry.h"
#include "fileinf/PointerRandomAccessStream.h"
#include "fileinf/RandomAccessStreamDataView.h"

namespace FileInf {

std::unique_ptr<FileInfo> identifyWithRecords(const std::vector<const FileTypeRecord*>& records,
                                              Utils::DataView& view, uint64_t size) {
    auto info = std::make_unique<FileInfo>();
    info->reset();
    const uint8_t* header;
    try {
        header = Utils::DataView::fetchExact(view, FileTypeRecord::headerLength, 0);
    } catch (const Utils::DataAccessError&) {
        return info;
    }
    // The header pointer is only valid until the next read of the view, and
    // every handler reads it; keep a copy.
    uint8_t first[FileTypeRecord::headerLength];
    std::copy(header, header + FileTypeRecord::headerLength, first);

    for (const FileTypeRecord* record : records) {
        if (!record->factory || !record->matches(first)) continue;
        info->reset();
        std::unique_ptr<FileTypeHandler> handler = record->factory(&view, size, info.get());
        try {
            if (handler && handler->analyze()) return info;
        } catch (...) {
            // Whatever a handler throws (a short read, damaged data, even an
            // allocation failure) rejects it; the next record is tried.
        }
        handler.reset();
        info->reset();
    }
    info->reset();
    return info;
}

std::unique_ptr<FileInfo> identify(Utils::DataView& view, uint64_t size) {
    return identifyWithRecords(getFileTypeRegistry(), view, size);
}

std::unique_ptr<FileInfo> identifyView(Utils::DataView& view, uint64_t size) {
    std::unique_ptr<FileInfo> info = identify(view, size);
    info->setFileSize(size);
    return info;
}

std::unique_ptr<FileInfo> identifyStream(Utils::RandomAccessStream& stream) {
    Utils::RandomAccessStreamDataView view(stream);
    const int64_t streamSize = stream.getSize();
    const uint64_t size = streamSize > 0 ? uint64_t(streamSize) : 0;
    std::unique_ptr<FileInfo> info = identify(view, size);
    info->setFileSize(size);
    return info;
}

std::unique_ptr<FileInfo> identifyBuffer(const uint8_t* data, uint32_t length) {
    Utils::PointerRandomAccessStream stream(data, length);
    return identifyStream(stream);
}

}  // namespace FileInf
