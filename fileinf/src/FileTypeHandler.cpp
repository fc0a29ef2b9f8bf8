/*
 * Implements the data view interface by forwarding to the wrapped view, so a concrete handler can
 * pass itself to a parser or to fetchExact as the data source.
 */
#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// The view is dereferenced without a check in every forwarding call, so it must not be null.
FileTypeHandler::FileTypeHandler(Utils::DataView* view, uint64_t size, FileInfo* info)
    : m_info(info), m_view(view), m_size(size) {}

FileTypeHandler::~FileTypeHandler() = default;

void FileTypeHandler::setReadAhead(uint64_t bytes) { m_view->setReadAhead(bytes); }

uint32_t FileTypeHandler::getBlockSize() const { return m_view->getBlockSize(); }

uint64_t FileTypeHandler::getBlockCount() const { return m_view->getBlockCount(); }

uint32_t FileTypeHandler::getMaxDataLength() const { return m_view->getMaxDataLength(); }

uint64_t FileTypeHandler::alignOffset(uint64_t offset) const { return m_view->alignOffset(offset); }

const uint8_t* FileTypeHandler::getData(uint64_t offset, uint32_t length) {
    return m_view->getData(offset, length);
}

}  // namespace FileInf
