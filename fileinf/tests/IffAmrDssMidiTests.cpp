// IFF/AIFF, AMR, DSS and MIDI files built byte by byte, through their parsers
// and through identification.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AudioTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/AIFFParser.h"
#include "fileinf/AMRParser.h"
#include "fileinf/DSSParser.h"
#include "fileinf/FileInfo.h"
#include "fileinf/Identify.h"
#include "testsupport/LogCapture.h"

using namespace AudioTest;
using FileInf::Parser;

namespace {

std::unique_ptr<FileInfo> identify(const Bytes& bytes) {
    return FileInf::identifyBuffer(bytes.data(), uint32_t(bytes.size()));
}

// An 80-bit extended number for `value` (positive, finite).
Bytes extended(long double value) {
    int exponent = 0;
    const long double fraction = std::frexp(value, &exponent);  // [0.5, 1)
    const uint64_t mantissa = uint64_t(std::ldexp(fraction, 64));
    Bytes out;
    be16(out, uint32_t(exponent - 1 + 16383));
    be32(out, uint32_t(mantissa >> 32));
    be32(out, uint32_t(mantissa));
    return out;
}

}  // namespace

TEST(AIFFParser, ExtendedNumbers) {
    EXPECT_EQ(FileInf::AIFFParser::extendedToDouble(rate44100.data()), 44100.0);
    for (double value : {8000.0, 22050.0, 0.5, 96000.0, 1e12})
        EXPECT_EQ(FileInf::AIFFParser::extendedToDouble(extended(value).data()), value);
    const Bytes negative = {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(FileInf::AIFFParser::extendedToDouble(negative.data()), -44100.0);
}

TEST(AIFFParser, SoundParametersAndTexts) {
    const Bytes file = iffForm("AIFF", concat({iffChunk("NAME", Bytes(5, 'n')),  // odd: a pad byte follows
                                               iffChunk("AUTH", {'A', 'n', 'n', 0, 'x'}),
                                               iffChunk("(c) ", {'2', '0', '2', '0'}),
                                               iffChunk("COMM", commData(2, 441000, 16, rate44100)),
                                               iffChunk("SSND", Bytes(100, 0))}));
    LogCapture log;
    Parsed<FileInf::AIFFParser> parsed(concat({file, Bytes(40, 0xEE)}));
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getEndOffset(), file.size());
    EXPECT_EQ(parsed.parser.getAuthor(), "Ann");
    EXPECT_EQ(parsed.parser.getCopyright(), "2020");
    EXPECT_TRUE(log.contains(Log::llDebug, "Unhandled chunk 'NAME' at 0xc"));

    auto info = identify(file);
    EXPECT_EQ(info->getElementText(fieFileType), "AIFF");
    EXPECT_EQ(info->getElementText(fieAudioChannels), "2");
    EXPECT_EQ(info->getElementText(fieAudioFrequency), "44100");
    EXPECT_EQ(info->getElementText(fieDuration), "10.0");
    EXPECT_EQ(info->getElementText(fieAudioBitRate), std::to_string(2 * 16 * 44100));
    EXPECT_EQ(info->getElementText(fieAuthor), "Ann");
    EXPECT_EQ(info->getElementText(fieCopyright), "2020");
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(file.size()));
}

TEST(AIFFParser, FormTypes) {
    const struct {
        const char* form;
        uint32_t type;
    } rows[] = {
        {"AIFF", ftAIFF}, {"AIFC", ftAIFC}, {"8SVX", ft8SVX}, {"16SV", ft16SV}, {"ILBM", ftILBM},
        {"ANIM", ftANIM}, {"XYZ1", ftIFF},  {"AB C", ftIFF},  {"aiff", ftCount}, {"AB-C", ftCount},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.form);
        Parsed<FileInf::AIFFParser> parsed(iffForm(row.form, iffChunk("BMHD", Bytes(20, 0))));
        if (row.type == ftCount) {
            EXPECT_EQ(parsed.result, Parser::prNotThisFormat);
            continue;
        }
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getFileType(), row.type);
        EXPECT_EQ(parsed.parser.getChannels(), 0u);
    }
}

TEST(AIFFParser, DamagedChunks) {
    // A text of 256 bytes or more is left out.
    Parsed<FileInf::AIFFParser> longAuthor(iffForm("AIFF", iffChunk("AUTH", Bytes(300, 'a'))));
    EXPECT_EQ(longAuthor.result, Parser::prEndFound);
    EXPECT_EQ(longAuthor.parser.getAuthor(), "");

    // A FORM size past the data: the walk runs out (result 1) but the type,
    // the end from the header and what was read stay; the handler accepts.
    Bytes cut = iffForm("AIFF", concat({iffChunk("COMM", commData(1, 8000, 8, extended(8000))),
                                        iffChunk("SSND", Bytes(100, 0)), iffChunk("ANNO", Bytes(1492, 'a'))}));
    cut.resize(cut.size() - 1500 + 4);  // half the ANNO chunk header
    FileInfTest::MemoryDataView exact(cut, 1, 4096, false);
    FileInf::AIFFParser parser(&exact);
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prNoEndMark);
    EXPECT_EQ(parser.getFileType(), ftAIFF);
    EXPECT_EQ(parser.getEndOffset(), cut.size() + 1500 - 4);
    EXPECT_EQ(parser.getChannels(), 1u);
    EXPECT_FLOAT_EQ(parser.getDuration(), 1.0f);
    auto info = identify(cut);
    EXPECT_EQ(info->getElementText(fieFileType), "AIFF");
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(cut.size() + 1500 - 4));

    // The FORM size is added in 32 bits.
    Bytes wrapped = iffForm("AIFF", Bytes{});
    wrapped[4] = wrapped[5] = wrapped[6] = 0xFF, wrapped[7] = 0xFA;
    Parsed<FileInf::AIFFParser> wrap(wrapped);
    EXPECT_EQ(wrap.result, Parser::prEndFound);
    EXPECT_EQ(wrap.parser.getEndOffset(), 2u);
}

// Regression: a sample rate beyond 32 bits, infinite, NaN, negative or
// between 0.1 and 1 Hz was converted (undefined) or divided by as zero.
TEST(AIFFParser, SampleRatesOutOfRangeLeaveTheFieldsEmpty) {
    const Bytes rates[] = {
        extended(5e9),
        {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0},  // infinity
        {0x7F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 1},  // NaN
        {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0},  // -44100
        extended(0.5),
        extended(0.05),
    };
    for (const Bytes& rate : rates) {
        Parsed<FileInf::AIFFParser> parsed(iffForm("AIFF", iffChunk("COMM", commData(2, 1000, 16, rate))));
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getSampleRate(), 0u);
        EXPECT_EQ(parsed.parser.getDuration(), 0.0f);
        EXPECT_EQ(parsed.parser.getBitRate(), 0u);
        EXPECT_EQ(parsed.parser.getChannels(), 2u);
    }
}

TEST(AMRParser, FramesBitRateAndDuration) {
    Parsed<FileInf::AMRParser> full(concat({amrFile(150), Bytes{0x00}, Bytes(64, 0x3C)}));
    EXPECT_EQ(full.result, Parser::prEndFound);
    EXPECT_EQ(full.parser.getEndOffset(), 6u + 150 * 32);
    EXPECT_EQ(full.parser.getBitRate(), 12200u);
    EXPECT_FLOAT_EQ(full.parser.getDuration(), 3.0f);

    Parsed<FileInf::AMRParser> few(concat({amrFile(99), Bytes{0x00}}));
    EXPECT_EQ(few.parser.getEndOffset(), 6u + 99 * 32);
    EXPECT_EQ(few.parser.getBitRate(), 0u);
    EXPECT_EQ(few.parser.getDuration(), 0.0f);

    // Mixed modes: the average of the speech bits; a type above 8 ends.
    Bytes mixed = concat({amrFile(100, 0), amrFrames(100, 8)});
    mixed.push_back(uint8_t((9 << 3) | 4));
    Parsed<FileInf::AMRParser> average(concat({mixed, Bytes(100, 0x3C)}));
    EXPECT_EQ(average.parser.getEndOffset(), mixed.size() - 1);
    EXPECT_EQ(average.parser.getBitRate(), (100u * 95 + 100 * 35) * 50 / 200);

    auto info = identify(amrFile(150));
    EXPECT_EQ(info->getElementText(fieFileType), "AMR");
    EXPECT_EQ(info->getElementText(fieAudioBitRate), "12200");
    EXPECT_EQ(info->getElementText(fieDuration), "3.0");
}

// Regression: a file ending exactly after its last frame, at a block
// boundary, had no stop byte to read and was refused.
TEST(AMRParser, FileEndingAtABlockBoundary) {
    // 6 + 29 x 32 + 15 x 6 = 1024: the stream view has no byte after it.
    const Bytes file = concat({amrFile(29, 7), amrFrames(15, 8)});
    ASSERT_EQ(file.size(), 1024u);
    auto info = identify(file);
    EXPECT_EQ(info->getElementText(fieFileType), "AMR");
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), "1024");
}

// Regression: the walk took any byte with the quality bit and a frame type up
// to 8 for a frame, so an AMR file followed by other data (random bytes on a
// medium) was sized with a few of those bytes as frames. A padding bit set,
// in the header byte or in the frame's last byte, is not AMR.
TEST(AMRParser, WalkEndsAtBytesWithPaddingBitsSet) {
    const Bytes file = amrFile(150);
    const auto frameEndingIn = [](uint8_t type, uint8_t last) {
        Bytes frame = amrFrames(1, type);
        frame.back() = last;
        return frame;
    };
    // A header with its padding set ends the walk before it; a frame whose
    // last byte has its padding set ends it after that frame (the file may
    // have been cut in it: the medium holds that much of it).
    const struct {
        const char* what;
        Bytes after;
        bool keptToo;
    } rows[] = {
        {"header bit 7", Bytes(40, 0xBC), false},
        {"header bit 1", Bytes(40, 0x3E), false},
        {"header bit 0", Bytes(40, 0x3D), false},
        {"last bit of a 12.2 kbit/s frame", frameEndingIn(7, 0x01), true},
        {"fourth-last bit of a 12.2 kbit/s frame", frameEndingIn(7, 0x08), true},
        {"last bit of a 4.75 kbit/s frame", frameEndingIn(0, 0x01), true},
        {"second-last bit of a 7.4 kbit/s frame", frameEndingIn(4, 0x02), true},
        {"last bit of a silence frame", frameEndingIn(8, 0x01), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Parsed<FileInf::AMRParser> parsed(concat({file, row.after, amrFrames(20)}));
        EXPECT_EQ(parsed.result, Parser::prEndFound);
        EXPECT_EQ(parsed.parser.getEndOffset(), file.size() + (row.keptToo ? row.after.size() : 0));
    }
    // Speech bits above the padding may take any value.
    Parsed<FileInf::AMRParser> busy(concat({file, frameEndingIn(7, 0xF0), frameEndingIn(4, 0xF0), Bytes{0x00}}));
    EXPECT_EQ(busy.parser.getEndOffset(), file.size() + 32 + 20);
}

// Regression: a stream with discontinuous transmission (sox writes them)
// ended at its first frame without data, the rest of the file lost. Such a
// frame is 20 ms of silence; types 9 to 14 still end the walk.
TEST(AMRParser, FramesWithoutDataAreSilence) {
    Bytes silent = amrFrames(1, 8);
    append(silent, amrFrames(7, 15));
    const Bytes file = concat({amrFile(80, 7), silent, silent, amrFrames(40, 7)});
    for (uint8_t type = 9; type <= 14; ++type) {
        SCOPED_TRACE(int(type));
        Parsed<FileInf::AMRParser> parsed(concat({file, amrFrames(1, type), amrFrames(20, 7)}));
        EXPECT_EQ(parsed.parser.getEndOffset(), file.size());
        EXPECT_FLOAT_EQ(parsed.parser.getDuration(), 136 / 50.0f);
        EXPECT_EQ(parsed.parser.getBitRate(), (120u * 244 + 2 * 35) * 50 / 136);
    }
}

TEST(DSSParser, HeaderTimeLengthAndBlocks) {
    ScopedTimeZone zone("XXX-5:30");
    const Bytes file = dssFile(1, "140215093000", 65000, 40);
    Parsed<FileInf::DSSParser> parsed(concat({file, Bytes(512, 0x0F)}));
    EXPECT_EQ(parsed.result, Parser::prEndFound);
    EXPECT_EQ(parsed.parser.getFileType(), ftDSS);
    EXPECT_EQ(parsed.parser.getEndOffset(), 1024u + 40 * 512);
    EXPECT_FLOAT_EQ(parsed.parser.getDuration(), 65.0f);
    EXPECT_EQ(parsed.parser.getBitRate(), 2520u);

    auto info = identify(file);
    EXPECT_EQ(info->getElementText(fieFileType), "DSS");
    EXPECT_EQ(info->getElementText(fieTimeStamp), "2014/02/15 09:30:00");
    EXPECT_EQ(info->getElementText(fieDuration), "65.0");
    EXPECT_EQ(info->getElementText(fieAudioBitRate), "2520");
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(file.size()));

    // Version 2, first block at 1536.
    Bytes ds2 = dssFile(2, "991231235959", 2000, 10, 1536);
    Parsed<FileInf::DSSParser> second(ds2);
    EXPECT_EQ(second.parser.getFileType(), ftDS2);
    EXPECT_EQ(second.parser.getEndOffset(), 1536u + 10 * 512);
    EXPECT_EQ(identify(ds2)->getElementText(fieFileType), "DS2");

    // No block at 1024 or 1536, or another version: refused.
    Bytes noBlock = dssFile(1, "140215093000", 65000, 4);
    noBlock[1024] = noBlock[1536] = 0;
    EXPECT_EQ(Parsed<FileInf::DSSParser>(noBlock).result, Parser::prNotThisFormat);
    Bytes version3 = dssFile(1, "140215093000", 65000, 4);
    version3[4] = 3;
    EXPECT_EQ(Parsed<FileInf::DSSParser>(version3).result, Parser::prNotThisFormat);
    // No recording time without digits; no bit rate for a length of 0.1 s or less.
    Parsed<FileInf::DSSParser> bare(dssFile(1, "", 100, 4));
    EXPECT_EQ(bare.result, Parser::prEndFound);
    EXPECT_EQ(bare.parser.getBitRate(), 0u);
}

TEST(MIDIHandler, TracksAndEnd) {
    const Bytes three = midiFile({20, 33, 4}, 3);
    auto info = identify(concat({three, Bytes(100, 0x77)}));
    EXPECT_EQ(info->getElementText(fieFileType), "MID");
    EXPECT_EQ(info->getElementText(fieAudioChannels), "3");
    EXPECT_EQ(info->getElementText(fieByteOrder), "MSB");
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(14 + 28 + 41 + 12));

    // A chunk other than a track ends the walk; a declared track beyond the
    // data rejects the file.
    Bytes other = midiFile({20}, 2);
    append(other, std::string("XFIH"));
    be32(other, 8);
    other.resize(other.size() + 8, 0);
    EXPECT_EQ(identify(other)->getElementText(fieEstimatedFileSize), std::to_string(14 + 28));
    EXPECT_EQ(identify(other)->getElementText(fieAudioChannels), "2");
    Bytes missing = midiFile({20}, 3);
    missing.resize(600, 0x11);  // not "MTrk" at the second track: still accepted
    EXPECT_EQ(identify(missing)->getElementText(fieFileType), "MID");
    FileInfTest::MemoryDataView exact(midiFile({20, 20}, 3), 1, 4096, false);
    EXPECT_EQ(FileInf::identify(exact, exact.getSize())->getElementText(fieFileType), "Unknown");
}
