// libFuzzer target over the TIFF parser, the TIFF analyzer, the EXIF transfer
// and the TIFF-based handlers.
//
// Byte 0 shapes the view, byte 1 places the TIFF header (0 to 15); the rest
// is the data.
#include <cstdint>
#include <vector>

#include "FileTypeFoveonX3F.h"
#include "FileTypeMinoltaMRW.h"
#include "FileTypeTIFF.h"
#include "FuzzSupport.h"
#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffParser.h"

using Fuzz::check;
using Fuzz::runHandler;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t shape = data[0];
    const uint64_t headerOffset = data[1] & 15;
    data += 2;
    size -= 2;
    Fuzz::FuzzView view = Fuzz::makeView(data, size, shape);

    FileInf::TiffParser parser(&view, headerOffset);
    const int result = parser.parse();
    check(result >= 0 && result <= 2);
    // A missing root and result 2 must go together, so the dereference below relies on this check
    // having passed for results 0 and 1.
    check((result == 2) == (parser.getRoot() == nullptr));
    if (result != 2) {
        const FileInf::TiffFile& root = *parser.getRoot();
        check(!root.getIFDs().empty());
        std::vector<FileInf::TiffIFD*> ifds;
        root.collectIFDs(ifds);
        check(ifds.size() <= FileInf::TiffParser::maxIFDs);
        (void)root.findTag(271, true);
        const uint32_t end = parser.getEndOffset();
        check(end >= parser.getStructureEnd());
        FileInf::TiffAnalyzer analyzer(parser);
        // A valid analysis may report size 0 only when the parser's structure end is 0 too.
        if (analyzer.isValid()) check(analyzer.getSize() > 0 || parser.getStructureEnd() == 0);
        FileInfo info;
        FileInf::transferExif(root, parser, info);
        (void)info.getElementText(fieDeviceName);
        // Parsing again must give the same result; it runs last in this block because root and the
        // IFD pointers come from the first parse.
        check(parser.parse() == result);
    }

    // The handlers start at offset 0 whatever headerOffset is, and get the unpadded size: with
    // 512-byte blocks, 700 data bytes make a 1024-byte view but size stays 700.
    runHandler<FileInf::FileTypeTIFF>(view, size);
    runHandler<FileInf::FileTypeMinoltaMRW>(view, size);
    runHandler<FileInf::FileTypeFoveonX3F>(view, size);
    return 0;
}
