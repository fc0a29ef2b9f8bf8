// libFuzzer target over the video container parsers (MPEG program stream,
// QuickTime, QuickTake, ASF, MXF, RealAudio, RealMedia, FLV) and their
// handlers.
//
// Byte 0 shapes the view, byte 1 holds the parse flags (bits 0-2); the rest
// is the data. Every parser walks it with those flags and with all flags.
#include <cstdint>

#include "FileTypeASF.h"
#include "FileTypeFLV.h"
#include "FileTypeMPEG.h"
#include "FileTypeMTS.h"
#include "FileTypeMXF.h"
#include "FileTypeQTK.h"
#include "FileTypeQuickTime.h"
#include "FileTypeRA.h"
#include "FileTypeRM.h"
#include "FuzzSupport.h"
#include "fileinf/ASFParser.h"
#include "fileinf/FLVParser.h"
#include "fileinf/MPEGPSParser.h"
#include "fileinf/MXFParser.h"
#include "fileinf/QTKParser.h"
#include "fileinf/QTParser.h"
#include "fileinf/RAParser.h"
#include "fileinf/RMParser.h"

using Fuzz::check;
using Fuzz::runHandler;

namespace {

// The walks that read every unit they count end inside the data.
template <class P>
void walk(Utils::DataView& view, uint32_t flags, bool endsInsideTheData) {
    P parser(&view);
    const int result = parser.parse(flags);
    check(result >= 0 && result <= 2);
    if (endsInsideTheData && result != 2) check(parser.getEndOffset() <= view.getSize());
    check(parser.parse(flags) == result);
}

template <class P>
void walkBoth(Utils::DataView& view, uint32_t flags, bool endsInsideTheData) {
    walk<P>(view, flags, endsInsideTheData);
    walk<P>(view, 7, endsInsideTheData);
}

// A RealMedia end proven from the file's fields lies inside the data read.
void walkRealMedia(Utils::DataView& view, uint32_t flags) {
    FileInf::RMParser parser(&view);
    if (parser.parse(flags) != FileInf::Parser::prNotThisFormat && parser.endProven())
        check(parser.getEndOffset() <= view.getSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t shape = data[0];
    const uint32_t flags = data[1] & 7;
    data += 2;
    size -= 2;
    Fuzz::FuzzView view = Fuzz::makeView(data, size, shape);

    walkBoth<FileInf::MPEGPSParser>(view, flags, true);
    walkBoth<FileInf::QTParser>(view, flags, true);
    walkBoth<FileInf::QTKParser>(view, flags, false);
    walkBoth<FileInf::ASFParser>(view, flags, false);
    walkBoth<FileInf::MXFParser>(view, flags, false);
    walkBoth<FileInf::RAParser>(view, flags, false);
    walkBoth<FileInf::RMParser>(view, flags, false);
    walkRealMedia(view, flags);
    walkBoth<FileInf::FLVParser>(view, flags, false);

    runHandler<FileInf::FileTypeMPEG>(view, size);
    runHandler<FileInf::FileTypeMTS>(view, size);
    runHandler<FileInf::FileTypeQuickTime>(view, size);
    runHandler<FileInf::FileTypeQTK>(view, size);
    runHandler<FileInf::FileTypeASF>(view, size);
    runHandler<FileInf::FileTypeMXF>(view, size);
    runHandler<FileInf::FileTypeRA>(view, size);
    runHandler<FileInf::FileTypeRM>(view, size);
    runHandler<FileInf::FileTypeFLV>(view, size);
    return 0;
}
