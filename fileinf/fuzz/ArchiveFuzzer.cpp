// libFuzzer target over the archive, compound-file, document, drawing, Flash,
// Ogg, executable and ar parsers and their handlers.
//
// Byte 0 shapes the view, byte 1 picks the format, whose signature is written
// over the start of the rest so that mutations reach past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FileTypeARJ.h"
#include "FileTypeCAB.h"
#include "FileTypeCHM.h"
#include "FileTypeDWG.h"
#include "FileTypeOLEStream.h"
#include "FileTypePDF.h"
#include "FileTypeRAR.h"
#include "FileTypeRTF.h"
#include "FileTypeSWF.h"
#include "FileTypeZIP.h"
#include "FuzzSupport.h"
#include "fileinf/ARJParser.h"
#include "fileinf/DWGParser.h"
#include "fileinf/OGGParser.h"
#include "fileinf/OLEStreamParser.h"
#include "fileinf/PDFCrossReference.h"
#include "fileinf/PDFParser.h"
#include "fileinf/PortableExecutableParser.h"
#include "fileinf/RARParser.h"
#include "fileinf/SWFParser.h"
#include "fileinf/UnixArchiveParser.h"
#include "fileinf/ZIPParser.h"

using Fuzz::check;
using Fuzz::runHandler;
using FileInf::Parser;

namespace {

struct Format {
    const char* signature;
    size_t length;
};

const Format formats[] = {
    {"PK\x03\x04", 4},  {"\x60\xEA", 2},       {"Rar!\x1A\x07\x00", 7}, {"MSCF", 4},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8},   {"%PDF-", 5},           {"{\\rtf", 5},
    {"ITSF", 4},        {"AC1015", 6},         {"CWS", 3},              {"FWS", 3},
    {"OggS\0\x02", 6},  {"MZ", 2},             {"!<arch>\n", 8},        {"AC1018", 6},
};

// Runs a parser twice: the result is one of the three and does not change.
void runParser(Parser& parser, uint64_t viewSize, bool neverNoEndMark) {
    const int result = parser.parse(Parser::pfAll);
    check(result >= 0 && result <= 2);
    if (neverNoEndMark) check(result != Parser::prNoEndMark);
    (void)viewSize;
    check(parser.parse(Parser::pfAll) == result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    const uint8_t shape = data[0];
    const Format& format = formats[data[1] % (sizeof formats / sizeof formats[0])];
    std::vector<uint8_t> bytes(data + 2, data + size);
    if (bytes.size() < format.length) bytes.resize(format.length);
    std::memcpy(bytes.data(), format.signature, format.length);
    Fuzz::FuzzView view = Fuzz::makeView(bytes.data(), bytes.size(), shape);
    const uint64_t viewSize = view.getSize();

    switch (data[1] % (sizeof formats / sizeof formats[0])) {
    case 0: {
        FileInf::ZIPParser parser(&view);
        runParser(parser, viewSize, false);
        // Members are checked only after an end record was found.
        if (parser.parse(Parser::pfAll) == Parser::prEndFound) (void)parser.firstFailingMember();
        runHandler<FileInf::FileTypeZIP>(view, bytes.size());
        break;
    }
    case 1: {
        FileInf::ARJParser parser(&view);
        runParser(parser, viewSize, false);
        runHandler<FileInf::FileTypeARJ>(view, bytes.size());
        break;
    }
    case 2: {
        FileInf::RARParser parser(&view);
        runParser(parser, viewSize, false);
        runHandler<FileInf::FileTypeRAR>(view, bytes.size());
        break;
    }
    case 3: runHandler<FileInf::FileTypeCAB>(view, bytes.size()); break;
    case 4: {
        FileInf::OLEStreamParser parser(&view);
        runParser(parser, viewSize, true);
        runHandler<FileInf::FileTypeOLEStream>(view, bytes.size());
        break;
    }
    case 5: {
        // A PDF without an end marker of its own is cut short: no end mark.
        FileInf::PDFParser parser(&view);
        runParser(parser, viewSize, false);
        if (parser.parse(Parser::pfAll) == Parser::prEndFound) {
            check(parser.getEndOffset() <= viewSize);
            (void)FileInf::pdfCrossReferenceHolds(view, parser.getEndOffset());
        }
        runHandler<FileInf::FileTypePDF>(view, bytes.size());
        break;
    }
    case 6: runHandler<FileInf::FileTypeRTF>(view, bytes.size()); break;
    case 7: runHandler<FileInf::FileTypeCHM>(view, bytes.size()); break;
    case 8:
    case 14: {
        FileInf::DWGParser parser(&view, viewSize);
        runParser(parser, viewSize, false);
        runHandler<FileInf::FileTypeDWG>(view, bytes.size());
        break;
    }
    case 9:
    case 10: {
        // A compressed movie whose stream breaks off is cut short, holding
        // every byte read: no end mark, and never an end past the data.
        FileInf::SWFParser parser(&view, viewSize);
        runParser(parser, viewSize, format.signature[0] == 'F');
        if (format.signature[0] == 'C' && parser.parse(Parser::pfAll) != Parser::prNotThisFormat)
            check(parser.getEndOffset() <= viewSize);
        runHandler<FileInf::FileTypeSWF>(view, bytes.size());
        break;
    }
    case 11: {
        // Without the last stream's closing page an Ogg file is cut short.
        FileInf::OGGParser parser(&view);
        runParser(parser, viewSize, false);
        if (parser.parse(Parser::pfAll) != Parser::prNotThisFormat) check(parser.getEndOffset() <= viewSize);
        break;
    }
    case 12: {
        FileInf::PortableExecutableParser parser(&view);
        runParser(parser, viewSize, true);
        break;
    }
    case 13: {
        FileInf::UnixArchiveParser parser(&view);
        runParser(parser, viewSize, true);
        if (parser.parse(Parser::pfAll) == Parser::prEndFound) {
            check(parser.getEndOffset() <= viewSize);
            (void)FileInf::pdfCrossReferenceHolds(view, parser.getEndOffset());
        }
        break;
    }
    }
    return 0;
}
