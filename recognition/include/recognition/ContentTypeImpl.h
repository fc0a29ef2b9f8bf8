#pragma once
// The analyzer's object for one register entry. It reads the static record
// (not owned) and keeps the enabled flag and a copy of the record's properties.
// A change of the enabled flag asks the owning analyzer to rebuild its search.
#include <cstdint>
#include <vector>

#include "recognition/ContentRecognizer.h"
#include "recognition/ContentType.h"

namespace ContentRecognition {

class ContentAnalyzerImpl;
struct ContentTypeRecord;

class ContentTypeImpl : public ContentType {
public:
    // `owner` may be null (no one to notify); it must outlive this object.
    ContentTypeImpl(const ContentTypeRecord& record, ContentAnalyzerImpl* owner);
    ContentTypeImpl(const ContentTypeImpl&) = delete;
    ContentTypeImpl& operator=(const ContentTypeImpl&) = delete;

    const char* getName() const override;
    uint32_t getFileTypeCount() const override;
    uint32_t getFileType(uint32_t index) const override;
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }
    uint64_t getMaxSize() const override;
    uint64_t getMinSize() const override;
    uint32_t getPriority() const override;
    bool hasProperty(const char* name) const override;
    bool getProperty(const char* name, char* buffer, uint32_t length) const override;
    bool setProperty(const char* name, const char* value) override;

    const ContentTypeRecord& getRecord() const { return *m_record; }
    const PropertyMap& getProperties() const { return m_properties; }

private:
    const ContentTypeRecord* m_record;
    ContentAnalyzerImpl* m_owner;
    bool m_enabled = true;
    std::vector<uint32_t> m_fileTypes;
    PropertyMap m_properties;
};

}  // namespace ContentRecognition
