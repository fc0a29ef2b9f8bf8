#pragma once
// One content type as the recovery engine sees it: its name, the FileType ids
// it can produce, its size limits and priority, whether it is searched, and
// its named settings. Objects belong to the content analyzer that created
// them and live as long as it; change them only while the analyzer is not
// inside a step, from the thread that runs it.
#include <cstdint>

namespace ContentRecognition {

class ContentType {
public:
    virtual const char* getName() const = 0;
    virtual uint32_t getFileTypeCount() const = 0;
    // 0 when the index is not below getFileTypeCount().
    virtual uint32_t getFileType(uint32_t index) const = 0;
    // A change makes the analyzer rebuild its signature search before the
    // next scan position; setting the current value changes nothing.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual uint64_t getMaxSize() const = 0;
    virtual uint64_t getMinSize() const = 0;
    virtual uint32_t getPriority() const = 0;
    virtual bool hasProperty(const char* name) const = 0;
    // Copies the value, cut to length - 1 characters and NUL-terminated, into
    // the buffer. False, buffer untouched, when the name is absent or length
    // is 0.
    virtual bool getProperty(const char* name, char* buffer, uint32_t length) const = 0;
    // Replaces the value of an existing name; false (nothing added) when the
    // name is absent.
    virtual bool setProperty(const char* name, const char* value) = 0;
    virtual ~ContentType() = default;
};

}  // namespace ContentRecognition
