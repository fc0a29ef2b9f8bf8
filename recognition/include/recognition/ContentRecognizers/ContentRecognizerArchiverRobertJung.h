#pragma once
// ARJ archives. The header check runs the ARJ walk and keeps the parser, so
// that sizing takes its end offset without walking again.
#include <cstdint>
#include <memory>

#include "fileinf/ARJParser.h"
#include "recognition/ContentRecognizer.h"

namespace ContentRecognition {

class ContentRecognizerArchiverRobertJung final : public ContentRecognizer {
public:
    explicit ContentRecognizerArchiverRobertJung(Utils::DataView* view);
    ~ContentRecognizerArchiverRobertJung() override;
    static std::unique_ptr<ContentRecognizer> create(Utils::DataView* view);

    bool checkHeader() override;
    uint64_t getFileSize() override;

private:
    std::unique_ptr<FileInf::ARJParser> m_parser;  // none until checkHeader accepts
};

}  // namespace ContentRecognition
