#pragma once
// Olympus ORF raws: accepted at match time only when the TIFF analyzer
// decides ORF; sized by the analyzer, or, cut short, by what its sound
// entries name.
#include <cstdint>
#include <memory>

#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffParser.h"
#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerOlympusORF final : public ContentRecognizer {
public:
    explicit ContentRecognizerOlympusORF(Utils::DataView* view);
    ~ContentRecognizerOlympusORF() override;
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);
    // False only for candidates the recognizer rejects itself.
    static bool preFilter(const uint8_t* head);

    bool checkHeader() override;
    uint64_t getFileSize() override;

private:
    std::unique_ptr<FileInf::TiffParser> m_parser;
    std::unique_ptr<FileInf::TiffAnalyzer> m_analyzer;  // goes before the parser
};

}  // namespace ContentRecognition
