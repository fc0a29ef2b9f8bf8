#pragma once
// Base of the file-type handlers that identification offers data to.
//
// A handler is a view (forwarding to the data's view) so that it can hand
// itself to a parser as the data to read. Each handler class provides
//
//     static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size,
//                                                    FileInfo* info);
//
// which the handler registry refers to. Handlers live only for one analyze()
// call; the view and the record belong to the caller of identification.
#include <cstdint>
#include <memory>

#include "fileinf/DataView.h"

class FileInfo;

namespace FileInf {

class FileTypeHandler : public Utils::DataView {
public:
    FileTypeHandler(Utils::DataView* view, uint64_t size, FileInfo* info);
    ~FileTypeHandler() override;

    void setReadAhead(uint64_t bytes) override;
    uint32_t getBlockSize() const override;
    uint64_t getBlockCount() const override;
    uint32_t getMaxDataLength() const override;
    uint64_t alignOffset(uint64_t offset) const override;
    const uint8_t* getData(uint64_t offset, uint32_t length) override;

    // True accepts the data as this handler's type, with FileType (of its
    // family) and what else it knows set in the record; false rejects. It may
    // also reject by throwing (a DataAccessError from a required read, or
    // anything else).
    virtual bool analyze() = 0;

protected:
    FileInfo* m_info;          // not owned
    Utils::DataView* m_view;   // not owned
    uint64_t m_size;           // data size the caller of identification passed
};

using FileTypeFactory = std::unique_ptr<FileTypeHandler> (*)(Utils::DataView* view, uint64_t size,
                                                             FileInfo* info);

}  // namespace FileInf
