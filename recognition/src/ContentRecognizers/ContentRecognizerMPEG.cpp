#include "recognition/ContentRecognizers/ContentRecognizerMPEG.h"

#include "recognition/ContentRecognizers/MediaReads.h"
#include "fileinf/MPEGPSParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerMPEG::ContentRecognizerMPEG(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiMPEG]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerMPEG::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerMPEG>(view);
}

uint64_t ContentRecognizerMPEG::getFileSize() {
    // The walk knows where the medium's sectors start: another stream's pack
    // at one ends this stream.
    MediaReads::BoundedView bounded = MediaReads::boundedToType(view(), contentTypeTable[ctiMPEG]);
    FileInf::MPEGPSParser parser(&bounded);
    parser.setSearchMemo(searchMemo(), origin());
    const int result = parser.parse(FileInf::Parser::pfFileType | FileInf::Parser::pfEndOffset);
    if (result == FileInf::Parser::prNotThisFormat) return 0;
    const MediaReads::ParsedFile parsed{parser.getEndOffset(), parser.getFileType(),
                                        result == FileInf::Parser::prEndFound};
    if (parsed.size == 0) return 0;
    setFileType(parsed.fileType);
    // Whole only up to its program end code; its packs, walked, are its own.
    // Packs that stop without one, before the data runs out, prove no end.
    setWalked(parsed.size);
    if (parsed.endFound || parsed.size >= view().getSize()) return endAt(parsed.size, parsed.endFound);
    setEnd(FileEnd::unproven);
    return parsed.size;
}

}  // namespace ContentRecognition
