#pragma once
#include <cstdint>
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// Canon CRW raws: a tree of CIFF heaps read for camera, shooting data and
// picture size.
class FileTypeCanonCRW : public FileTypeHandler {
public:
    // Sub-heaps deeper than this are not entered; real files nest three deep.
    static constexpr uint32_t maxHeapDepth = 16;
    // Heaps read per file, so that entries sharing one sub-heap cannot
    // multiply the work.
    static constexpr uint32_t maxHeaps = 1024;

    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;

private:
    // Reads the entries of the heap [start, start + length) into the record,
    // sub-heaps first where they occur.
    void walkHeap(uint32_t start, uint32_t length, uint32_t depth = 0);
    void readShotInfo(const uint8_t* shot);
    void readSensorInfo(const uint8_t* sensor);
    void setCaptureTime(uint32_t seconds);

    uint32_t m_baseISO = 0;
    uint32_t m_heapsRead = 0;
};

}  // namespace FileInf
