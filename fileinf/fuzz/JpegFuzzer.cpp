// libFuzzer target over the JPEG parser and the JPEG-family handlers.
//
// Byte 0 shapes the view, byte 1 selects the SOI check and a start offset
// (0 to 7); the rest is the data.
#include <cstdint>

#include "FileTypeFujiRAF.h"
#include "FileTypeJPEG.h"
#include "FileTypeNikonNDF.h"
#include "FuzzSupport.h"
#include "fileinf/FileInfo.h"
#include "fileinf/JPEGParser.h"

using Fuzz::check;
using Fuzz::runHandler;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t shape = data[0];
    const bool soiCheck = (data[1] & 8) == 0;
    const uint64_t begin = data[1] & 7;
    data += 2;
    size -= 2;
    Fuzz::FuzzView view = Fuzz::makeView(data, size, shape);

    FileInf::JPEGParser parser(&view, begin, ~uint64_t(0));
    if (!soiCheck) parser.disableSOICheck();
    const int result = parser.parse(FileInf::Parser::pfAll);
    check(result >= 0 && result <= 2);
    if (result == 0) {
        // EOI lies inside the data the parser could read.
        check(parser.getEndOffset() >= 2);
        check(begin + parser.getEndOffset() <= view.getSize());
        check(parser.getExifOffset() < parser.getEndOffset());
        check(parser.getJFIFOffset() < parser.getEndOffset());
    } else if (result == 1) {
        check(parser.getEndOffset() == 0);
    }
    check(parser.parse(FileInf::Parser::pfAll) == result);

    runHandler<FileInf::FileTypeJPEG>(view, size);
    runHandler<FileInf::FileTypeFujiRAF>(view, size);
    runHandler<FileInf::FileTypeNikonNDF>(view, size);
    return 0;
}
