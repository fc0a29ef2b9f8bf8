#pragma once
// The match-time check of the TIFF-based raw recognizers: a TIFF parse of the
// candidate and the analyzer's decision over it, both kept for sizing.
#include <memory>

#include "fileinf/DataView.h"
#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffParser.h"

namespace ContentRecognition {

// Parses the view as TIFF and analyzes the result into the two owners;
// false when the data is no TIFF structure or the analyzer could not decide
// a type and a size.
inline bool analyzeTiffRaw(Utils::DataView& view, std::unique_ptr<FileInf::TiffParser>& parser,
                           std::unique_ptr<FileInf::TiffAnalyzer>& analyzer) {
    analyzer.reset();
    parser = std::make_unique<FileInf::TiffParser>(&view, 0);
    if (parser->parse() == 2) return false;
    analyzer = std::make_unique<FileInf::TiffAnalyzer>(*parser);
    return analyzer->isValid();
}

}  // namespace ContentRecognition
