// libFuzzer target over the audio parsers (ID3, MP3, AAC, IFF/AIFF, AMR, DSS)
// and the audio handlers (MP3, AIFF, AMR, DSS, MIDI).
//
// Byte 0 shapes the view, byte 1 picks the parse flags (0 to 7) and the
// offset of an ID3 tag read (0 to 31); the rest is the data.
#include <cstdint>

#include "FileTypeAIFF.h"
#include "FileTypeAMR.h"
#include "FileTypeDSS.h"
#include "FileTypeMID.h"
#include "FileTypeMP3.h"
#include "FuzzSupport.h"
#include "fileinf/AACParser.h"
#include "fileinf/AIFFParser.h"
#include "fileinf/AMRParser.h"
#include "fileinf/DSSParser.h"
#include "fileinf/ID3Parser.h"
#include "fileinf/MP3Parser.h"

using Fuzz::check;
using Fuzz::runHandler;

namespace {

// Results in range, and the same result again from scratch.
template <class P, class... Args>
void runParser(Utils::DataView& view, uint32_t flags, Args... args) {
    P parser(&view, args...);
    const int result = parser.parse(flags);
    check(result >= 0 && result <= 2);
    check(parser.parse(flags) == result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t shape = data[0];
    const uint32_t flags = data[1] & 7;
    const uint64_t tagOffset = data[1] >> 3;
    data += 2;
    size -= 2;
    Fuzz::FuzzView view = Fuzz::makeView(data, size, shape);

    runParser<FileInf::ID3Parser>(view, flags, tagOffset);
    runParser<FileInf::AIFFParser>(view, flags);
    runParser<FileInf::AMRParser>(view, flags);
    runParser<FileInf::DSSParser>(view, flags);
    {
        // A stream accepted has walked its minimum of frames, the frames its
        // header frame counts after it, or, cut short, the minimum of a cut
        // stream.
        FileInf::MP3Parser mp3(&view);
        if (mp3.parse(flags) != FileInf::Parser::prNotThisFormat)
            check((mp3.getFrameCount() >= FileInf::MP3Parser::minimumCutFrames) && mp3.getFileType() == ftMP3);
        FileInf::AACParser aac(&view);
        if (aac.parse(flags) != FileInf::Parser::prNotThisFormat)
            check(aac.getFrameCount() >= FileInf::AACParser::minimumFrames && aac.getFileType() == ftAAC);
    }
    runHandler<FileInf::FileTypeMP3>(view, size);
    runHandler<FileInf::FileTypeAIFF>(view, size);
    runHandler<FileInf::FileTypeAMR>(view, size);
    runHandler<FileInf::FileTypeDSS>(view, size);
    runHandler<FileInf::FileTypeMID>(view, size);
    return 0;
}
