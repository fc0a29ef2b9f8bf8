#include "recognition/ContentRecognizers/ContentRecognizerRoshalArchive.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/RARParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerRoshalArchive::ContentRecognizerRoshalArchive(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiRoshalArchive]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerRoshalArchive::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerRoshalArchive>(view);
}

uint64_t ContentRecognizerRoshalArchive::getFileSize() {
    FileInf::RARParser parser(&view());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfEndOffset, true);
    if (!found.size) return 0;
    // Whole only on its end-of-archive block; else it ends where its blocks stop.
    if (!parser.sawEndBlock()) return endAt(found.size, false);
    // A header or stored member failing its CRC leaves the archive damaged,
    // every byte of it kept; compressed or encrypted data proves nothing.
    if (parser.firstFailingBlock() != FileInf::RARParser::noFailingBlock) {
        setEnd(FileEnd::broken);
        return found.size;
    }
    setEnd(parser.hasUncheckedMembers() ? FileEnd::unproven : FileEnd::marked);
    return found.size;
}

}  // namespace ContentRecognition
