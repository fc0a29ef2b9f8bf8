/*
 * Passes each call defined here through unchanged to the inner view, so a derived view needs to
 * redefine only what differs. m_inner must be set before the first call.
 */
#include "filesystems/DataViewDelegate.h"

namespace Utils {

void DataViewDelegate::setReadAhead(uint64_t bytes) { m_inner->setReadAhead(bytes); }

uint32_t DataViewDelegate::getBlockSize() const { return m_inner->getBlockSize(); }

uint64_t DataViewDelegate::getBlockCount() const { return m_inner->getBlockCount(); }

uint32_t DataViewDelegate::getMaxDataLength() const { return m_inner->getMaxDataLength(); }

uint64_t DataViewDelegate::alignOffset(uint64_t offset) const { return m_inner->alignOffset(offset); }

const uint8_t* DataViewDelegate::getData(uint64_t offset, uint32_t length) {
    return m_inner->getData(offset, length);
}

}  // namespace Utils
