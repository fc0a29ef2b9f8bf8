#include "recognition/ContentRecognizers/ContentRecognizerZIP.h"

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/ZIPParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerZIP::ContentRecognizerZIP(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiZIP]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerZIP::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerZIP>(view);
}

uint64_t ContentRecognizerZIP::getFileSize() {
    FileInf::ZIPParser parser(&view());
    parser.setSearchMemo(searchMemo(), origin());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset, true);
    if (!found.size) return 0;
    setFileType(found.fileType);
    if (!found.endFound) {
        // A cut archive keeps what the medium holds of it, up to the most a
        // file of the type may be.
        return endNotFoundWithin(found.size, contentTypeTable[ctiZIP].maxSize);
    }
    // Whole only when every member holds its recorded CRC-32; a member that
    // fails it leaves the archive damaged, every byte of it kept.
    if (parser.firstFailingMember() != FileInf::ZIPParser::noFailingMember) {
        setEnd(FileEnd::broken);
        return found.size;
    }
    // A member no check could read (encrypted, another method) proves nothing.
    setEnd(parser.hasUncheckedMembers() ? FileEnd::unproven : FileEnd::marked);
    return found.size;
}

}  // namespace ContentRecognition
