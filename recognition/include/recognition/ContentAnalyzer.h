#pragma once
// The public face of the content analyzer: a handle that owns one
// ContentAnalyzerImpl and forwards every operation to it. See
// ContentAnalyzerImpl.h for the contract of each operation.
#include <cstdint>
#include <memory>

#include "framework/ResultCode.h"
#include "recognition/ContentAnalysisResult.h"
#include "recognition/ContentAnalyzerImpl.h"

namespace Utils {
class DataView;
}

namespace ContentRecognition {

class ContentType;

// Constructs an analyzer over the shipped register into `analyzer`.
ResultCode createContentAnalyzer(std::unique_ptr<ContentAnalyzerImpl>& analyzer);
// Ends a begun scan and frees the analyzer with everything it owns; an empty
// pointer is allowed.
void destroyContentAnalyzer(std::unique_ptr<ContentAnalyzerImpl>& analyzer);

class ContentAnalyzer {
public:
    ContentAnalyzer();  // creates its analyzer
    ContentAnalyzer(const ContentAnalyzer&) = delete;
    ContentAnalyzer& operator=(const ContentAnalyzer&) = delete;
    ~ContentAnalyzer();

    uint32_t getContentTypeCount() const { return m_impl->getContentTypeCount(); }
    ContentType* getContentType(uint32_t index) { return m_impl->getContentType(index); }
    ContentType* findContentType(const char* name) { return m_impl->findContentType(name); }
    ResultCode setOverlapping(bool overlapping) { return m_impl->setOverlapping(overlapping); }
    ResultCode begin(Utils::DataView* view, uint64_t blockCount, uint32_t firstPosition,
                     uint32_t lastPosition) {
        return m_impl->begin(view, blockCount, firstPosition, lastPosition);
    }
    ResultCode step() { return m_impl->step(); }
    ResultCode end() { return m_impl->end(); }
    uint64_t getCurrentOffset() const { return m_impl->getCurrentOffset(); }
    bool isFinished() const { return m_impl->isFinished(); }
    bool popResult(ContentAnalysisResult& result) { return m_impl->popResult(result); }

    ContentAnalyzerImpl& getImpl() { return *m_impl; }

private:
    std::unique_ptr<ContentAnalyzerImpl> m_impl;
};

}  // namespace ContentRecognition
