// libFuzzer target over the WMF, icon, Paint Shop Pro and RIFF parsers and
// the camera-raw, metafile, icon, Paint Shop Pro and RIFF handlers.
//
// Byte 0 shapes the view; the rest is the data, offered to every parser and
// handler as it stands.
#include <cstdint>

#include "FileTypeCanonCRW.h"
#include "FileTypeICO.h"
#include "FileTypeKodakCommonInfoRAW.h"
#include "FileTypePSP.h"
#include "FileTypePhaseOneRawTIF.h"
#include "FileTypeRIFF.h"
#include "FileTypeSinarIA.h"
#include "FileTypeWMF.h"
#include "FuzzSupport.h"
#include "fileinf/ICOParser.h"
#include "fileinf/PSPParser.h"
#include "fileinf/RIFFParser.h"
#include "fileinf/WMFParser.h"

using Fuzz::check;
using Fuzz::runHandler;

namespace {

template <class ParserType>
void runParser(ParserType& parser) {
    for (uint32_t flags : {FileInf::Parser::pfAll, FileInf::Parser::pfEndOffset}) {
        const int result = parser.parse(flags);
        check(result >= 0 && result <= 2);
        // A second parse starts from scratch and agrees.
        check(parser.parse(flags) == result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t shape = data[0];
    Fuzz::FuzzView view = Fuzz::makeView(data + 1, size - 1, shape);

    FileInf::WMFParser wmf(&view);
    runParser(wmf);
    if (wmf.parse(FileInf::Parser::pfAll) != 2) check(wmf.getWidth() >= 0 && wmf.getHeight() >= 0);
    FileInf::ICOParser ico(&view, 0, ~uint64_t(0));
    runParser(ico);
    if (ico.parse(FileInf::Parser::pfAll) != 2) check(ico.getWidth() <= 256 && ico.getHeight() <= 256);
    FileInf::PSPParser psp(&view, view.getSize());
    runParser(psp);
    // The walk ends at a header it cannot read, which a block length may put
    // past the data; it never ends before the file header.
    if (psp.parse(FileInf::Parser::pfAll) != 2) check(psp.getEndOffset() >= 36);
    FileInf::RIFFParser riff(&view);
    runParser(riff);

    runHandler<FileInf::FileTypeCanonCRW>(view, size - 1);
    runHandler<FileInf::FileTypeKodakCommonInfoRAW>(view, size - 1);
    runHandler<FileInf::FileTypeSinarIA>(view, size - 1);
    runHandler<FileInf::FileTypePhaseOneRawTIF>(view, size - 1);
    runHandler<FileInf::FileTypeWMF>(view, size - 1);
    runHandler<FileInf::FileTypeICO>(view, size - 1);
    runHandler<FileInf::FileTypePSP>(view, size - 1);
    runHandler<FileInf::FileTypeRIFF>(view, size - 1);
    return 0;
}
