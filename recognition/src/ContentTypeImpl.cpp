/*
 * Serves one content type's record to callers, together with an on/off switch. Name, sizes and
 * priority are read through a pointer to the record, which must outlive the object, while file
 * types and properties are copied at construction. Property edits therefore change this object and
 * leave the record as it was.
 */
#include "recognition/ContentTypeImpl.h"

#include <algorithm>
#include <cstring>

#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentTypeRecord.h"

namespace ContentRecognition {

ContentTypeImpl::ContentTypeImpl(const ContentTypeRecord& record, ContentAnalyzerImpl* owner)
    : m_record(&record), m_owner(owner) {
    const uint32_t count = countFileTypes(record);
    m_fileTypes.assign(record.fileTypes, record.fileTypes + count);
    for (const ContentTypeProperty& property : record.properties) {
        if (property.name == nullptr) continue;
        // A repeated name keeps the last value.
        m_properties[property.name] = property.value != nullptr ? property.value : "";
    }
}

const char* ContentTypeImpl::getName() const { return m_record->name; }

uint32_t ContentTypeImpl::getFileTypeCount() const { return uint32_t(m_fileTypes.size()); }

uint32_t ContentTypeImpl::getFileType(uint32_t index) const {
    return index < m_fileTypes.size() ? m_fileTypes[index] : 0;
}

// Asks the owner for a rebuild only on a real change, and sets m_enabled first so that a rebuild
// run inside the call sees the new state.
void ContentTypeImpl::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (m_owner != nullptr) m_owner->requestRebuild();
}

uint64_t ContentTypeImpl::getMaxSize() const { return m_record->maxSize; }

uint64_t ContentTypeImpl::getMinSize() const { return m_record->minSize; }

uint32_t ContentTypeImpl::getPriority() const { return m_record->priority; }

bool ContentTypeImpl::hasProperty(const char* name) const {
    return name != nullptr && m_properties.count(name) != 0;
}

bool ContentTypeImpl::getProperty(const char* name, char* buffer, uint32_t length) const {
    // With no room even for the terminator there is nothing safe to write.
    if (name == nullptr || buffer == nullptr || length == 0) return false;
    const auto it = m_properties.find(name);
    if (it == m_properties.end()) return false;
    // As strncpy: the rest of the buffer is zero-filled, and the last
    // character always ends the text.
    const size_t n = std::min<size_t>(it->second.size(), length);
    // With length 4 and the value abcdef, n is 4, abcd is copied and the last byte becomes the
    // terminator, leaving abc; the result is still true.
    std::memcpy(buffer, it->second.data(), n);
    std::memset(buffer + n, 0, length - n);
    buffer[length - 1] = '\0';
    return true;
}

bool ContentTypeImpl::setProperty(const char* name, const char* value) {
    if (name == nullptr) return false;
    const auto it = m_properties.find(name);
    // A name the record did not supply is refused, not added.
    if (it == m_properties.end()) return false;
    it->second = value != nullptr ? value : "";
    return true;
}

}  // namespace ContentRecognition
