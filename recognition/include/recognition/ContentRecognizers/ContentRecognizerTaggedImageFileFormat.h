#pragma once
// TIFF and the TIFF-based camera raws: a TIFF parse at match time, then the
// TIFF analyzer decides the type and the size (once per recognizer).
#include <cstdint>
#include <memory>

#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffParser.h"
#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerTaggedImageFileFormat final : public ContentRecognizer {
public:
    explicit ContentRecognizerTaggedImageFileFormat(Utils::DataView* view);
    ~ContentRecognizerTaggedImageFileFormat() override;
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    bool checkHeader() override;
    uint64_t getFileSize() override;

private:
    std::unique_ptr<FileInf::TiffParser> m_parser;      // from checkHeader
    std::unique_ptr<FileInf::TiffAnalyzer> m_analyzer;  // from getFileSize; goes before the parser
    bool m_directoryLost = false;                       // from checkHeader: a header, no directory
};

}  // namespace ContentRecognition
