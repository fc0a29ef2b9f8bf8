#pragma once
// The match-time check of the TIFF-based raw recognizers: a TIFF parse of the
// candidate and the analyzer's decision over it, both kept for sizing. A
// structure cut short (its directories or data past the cut, other bytes read
// there) parses but leaves no size the type may have: such a find is sized by
// what its sound entries name (TiffParser::getSoundEnd).
#include <memory>

#include "fileinf/DataView.h"
#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffParser.h"
#include "recognition/ContentTypeRecord.h"

namespace ContentRecognition {

// Parses the view as TIFF and analyzes the result into the two owners;
// false when the data is no TIFF structure or the analyzer could not decide
// a type (its size may still be unknown).
inline bool analyzeTiffRaw(Utils::DataView& view, std::unique_ptr<FileInf::TiffParser>& parser,
                           std::unique_ptr<FileInf::TiffAnalyzer>& analyzer) {
    analyzer.reset();
    parser = std::make_unique<FileInf::TiffParser>(&view, 0);
    if (parser->parse() == 2) return false;
    analyzer = std::make_unique<FileInf::TiffAnalyzer>(*parser);
    return analyzer->isIdentified();
}

// Whether the analyzer computed a size no larger than a file of the
// record's type may be (one too small is no file of the type at all).
inline bool sizedAsType(const FileInf::TiffAnalyzer& analyzer, const ContentTypeRecord& record) {
    return analyzer.isValid() && analyzer.getSize() <= record.maxSize;
}

}  // namespace ContentRecognition
