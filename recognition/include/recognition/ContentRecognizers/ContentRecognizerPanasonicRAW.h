#pragma once
// Panasonic and Leica raws (RW2): accepted at match time only when the TIFF
// analyzer decides one of the two; sized by the analyzer, or, cut short, by
// what its sound entries name.
#include <cstdint>
#include <memory>

#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffParser.h"
#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerPanasonicRAW final : public ContentRecognizer {
public:
    explicit ContentRecognizerPanasonicRAW(Utils::DataView* view);
    ~ContentRecognizerPanasonicRAW() override;
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    bool checkHeader() override;
    uint64_t getFileSize() override;

private:
    std::unique_ptr<FileInf::TiffParser> m_parser;
    std::unique_ptr<FileInf::TiffAnalyzer> m_analyzer;  // goes before the parser
};

}  // namespace ContentRecognition
