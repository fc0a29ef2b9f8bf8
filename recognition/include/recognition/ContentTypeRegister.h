#pragma once
// The process-wide list of content types: each static record paired with the
// factory of its recognizer class and that class's name. An entry's position
// is the content type's index. The list built by get() is filled once, on
// first use, and never changes; the first use is the construction of the
// engine's analyzer, before any scan thread runs.
//
// Tests build small registers of their own and hand them to an analyzer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/ContentRecognizer.h"

namespace Utils {
class DataView;
}

namespace ContentRecognition {

class ContentTypeImpl;
struct ContentTypeRecord;

struct ContentTypeRegisterEntry {
    const ContentTypeRecord* record;  // static, not owned
    ContentRecognizerFactory factory;
    std::string className;            // "ContentRecognizer" + the class suffix
    ContentPreFilter preFilter = nullptr;  // none: every signature match is a candidate
};

class ContentTypeRegister {
public:
    // An empty register; fill it with add() or registerAll().
    ContentTypeRegister() = default;
    ContentTypeRegister(const ContentTypeRegister&) = delete;
    ContentTypeRegister& operator=(const ContentTypeRegister&) = delete;

    // The shipped register of 177 types. The first call builds it and logs
    // the type list (at debug level).
    static const ContentTypeRegister& get();

    void add(const ContentTypeRecord& record, ContentRecognizerFactory factory,
             std::string className, ContentPreFilter preFilter = nullptr);
    // Appends the 177 shipped entries in their fixed order.
    void registerAll();

    uint32_t getCount() const { return uint32_t(m_entries.size()); }
    // Throws std::out_of_range for an index not below getCount().
    const ContentTypeRegisterEntry& getEntry(uint32_t index) const;

    // A new recognizer of the entry's class over `view`, carrying a copy of
    // the type object's properties. Throws std::out_of_range for a bad index.
    // Null only when the factory yields nothing.
    std::unique_ptr<ContentRecognizer> createRecognizer(uint32_t index, const ContentTypeImpl& type,
                                                        Utils::DataView* view) const;

    // One line per distinct FileType name, sorted by that name:
    // name;extension;category;description;class name;display name;min;max.
    // A FileType listed by several types takes the first type's data.
    std::vector<std::string> buildTypeList() const;
    // Logs the header line and buildTypeList() at debug level.
    void logTypeList() const;

private:
    std::vector<ContentTypeRegisterEntry> m_entries;
};

}  // namespace ContentRecognition
