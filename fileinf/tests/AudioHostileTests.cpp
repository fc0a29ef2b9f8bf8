// Damaged audio files: every format cut at every byte of its headers and at
// its frame boundaries, and length fields at their maximum. Each ends in the
// format's own result, with an end that stays near the data, quickly.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "AudioTestBuilder.h"
#include "MemoryDataView.h"
#include "fileinf/AACParser.h"
#include "fileinf/AIFFParser.h"
#include "fileinf/AMRParser.h"
#include "fileinf/DSSParser.h"
#include "fileinf/FileInfo.h"
#include "fileinf/ID3Parser.h"
#include "fileinf/Identify.h"
#include "fileinf/MP3Parser.h"

using namespace AudioTest;
using FileInf::Parser;
using FileInfTest::MemoryDataView;

namespace {

struct Outcome {
    int result;
    uint64_t end;
};

// A view that ends exactly where the data does (1-byte blocks).
template <class P, class... Args>
Outcome parseExact(const Bytes& bytes, uint32_t flags, Args... args) {
    MemoryDataView view(bytes, 1, 4096, false);
    P parser(&view, args...);
    const int result = parser.parse(flags);
    return {result, parser.getEndOffset()};
}

// The cut points worth trying: every byte of the first `header` bytes, and
// one byte either side of each boundary.
std::set<size_t> cutPoints(size_t size, size_t header, const std::vector<size_t>& boundaries) {
    std::set<size_t> cuts;
    for (size_t n = 0; n <= std::min(size, header); ++n) cuts.insert(n);
    for (size_t b : boundaries)
        for (size_t n : {b - 1, b, b + 1})
            if (n <= size) cuts.insert(n);
    return cuts;
}

}  // namespace

TEST(AudioHostile, TruncatedTags) {
    const Bytes v2 = id3Tag(3, concat({id3Text(3, "TIT2", "Title"), id3Text(3, "TPE1", "Artist")}), 30);
    for (size_t cut : cutPoints(v2.size(), v2.size(), {})) {
        const Bytes bytes(v2.begin(), v2.begin() + cut);
        const Outcome withText = parseExact<FileInf::ID3Parser>(bytes, Parser::pfAll, uint64_t(0));
        EXPECT_EQ(withText.result, cut < v2.size() ? Parser::prNotThisFormat : Parser::prEndFound) << cut;
        // Sizing needs the header only.
        const Outcome sizing = parseExact<FileInf::ID3Parser>(bytes, Parser::pfEndOffset, uint64_t(0));
        EXPECT_EQ(sizing.result, cut < 10 ? Parser::prNotThisFormat : Parser::prEndFound) << cut;
    }
    const Bytes v1 = id3v1("T", "A", "B", 3);
    for (size_t cut = 0; cut <= v1.size(); ++cut)
        EXPECT_EQ(parseExact<FileInf::ID3Parser>(Bytes(v1.begin(), v1.begin() + cut), Parser::pfAll, uint64_t(0)).result,
                  cut < 128 ? Parser::prNotThisFormat : Parser::prEndFound)
            << cut;
}

TEST(AudioHostile, TruncatedFrameStreams) {
    const Bytes tag = id3Tag(3, id3Text(3, "TIT2", "Lead"), 20);
    uint64_t hundredMP3 = 0;
    mp3Frames(100, &hundredMP3);
    const Bytes mp3 = concat({tag, mp3Frames(110), id3v1("T", "A", "B", 1)});
    const Bytes aac = concat({tag, adtsFrames(110, 150), id3v1("T", "A", "B", 1)});
    const struct {
        const char* what;
        const Bytes& file;
        uint32_t frameLength;  // the longest
        size_t hundredth;      // end of the 100th frame
        size_t shortTaken;     // from here a shorter walk behind its tag is taken as cut; 0 never
        std::function<Outcome(const Bytes&)> parse;
    } rows[] = {
        {"MP3", mp3, 418, tag.size() + hundredMP3, tag.size() + FileInf::MP3Parser::minimumCutFrames * 418,
         [](const Bytes& b) { return parseExact<FileInf::MP3Parser>(b, Parser::pfAll); }},
        {"AAC", aac, 150, tag.size() + 100 * 150, 0,
         [](const Bytes& b) { return parseExact<FileInf::AACParser>(b, Parser::pfAll); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Header boundaries: the tag, the first frames, frame 100, the trailing tag.
        const size_t hundredth = row.hundredth;
        for (size_t cut : cutPoints(row.file.size(), tag.size() + 16,
                                    {hundredth - row.frameLength, hundredth, hundredth + row.frameLength,
                                     row.file.size() - 128, row.file.size() - 64})) {
            const Outcome outcome = row.parse(Bytes(row.file.begin(), row.file.begin() + cut));
            if (cut + row.frameLength < hundredth) {
                if (row.shortTaken != 0 && cut >= row.shortTaken + row.frameLength) {
                    EXPECT_EQ(outcome.result, Parser::prNoEndMark) << cut;
                    EXPECT_LE(outcome.end, cut) << cut;
                    EXPECT_GE(outcome.end + row.frameLength, cut) << cut;
                } else if (row.shortTaken == 0 || cut < row.shortTaken) {
                    EXPECT_EQ(outcome.result, Parser::prNotThisFormat) << cut;
                }
            } else if (outcome.result != Parser::prNotThisFormat) {
                // The last frame is taken by its header alone.
                EXPECT_LE(outcome.end, cut + row.frameLength) << cut;
                EXPECT_GE(outcome.end + row.frameLength, cut < row.file.size() - 128 ? cut : row.file.size() - 128) << cut;
            }
        }
    }
}

TEST(AudioHostile, TruncatedContainers) {
    const Bytes aiff = iffForm("AIFF", concat({iffChunk("COMM", commData(2, 100, 16, rate44100)),
                                               iffChunk("AUTH", {'m', 'e'}), iffChunk("SSND", Bytes(64, 1))}));
    for (size_t cut = 0; cut <= aiff.size(); ++cut) {
        const Outcome o = parseExact<FileInf::AIFFParser>(Bytes(aiff.begin(), aiff.begin() + cut), Parser::pfAll);
        if (cut < 12) {
            EXPECT_EQ(o.result, Parser::prNotThisFormat) << cut;
        } else {
            EXPECT_NE(o.result, Parser::prNotThisFormat) << cut;
            EXPECT_EQ(o.end, aiff.size()) << cut;  // from the FORM header
        }
    }
    const Bytes amr = amrFile(120);
    for (size_t cut : cutPoints(amr.size(), 40, {6 + 99 * 32, 6 + 100 * 32, amr.size()})) {
        const Outcome o = parseExact<FileInf::AMRParser>(Bytes(amr.begin(), amr.begin() + cut), Parser::pfAll);
        EXPECT_EQ(o.result, Parser::prEndFound) << cut;
        EXPECT_LE(o.end, std::max<size_t>(cut, 6) + 31) << cut;
    }
    const Bytes dss = dssFile(1, "140215093000", 5000, 6);
    for (size_t cut : cutPoints(dss.size(), 8, {38, 50, 512, 516, 1024, 1030, 1536, 2048, dss.size()})) {
        const Outcome o = parseExact<FileInf::DSSParser>(Bytes(dss.begin(), dss.begin() + cut), Parser::pfAll);
        if (cut < 1030) {
            EXPECT_EQ(o.result, Parser::prNotThisFormat) << cut;
        } else {
            EXPECT_EQ(o.result, Parser::prEndFound) << cut;
            EXPECT_LE(o.end, cut + 506) << cut;
        }
    }
    const Bytes midi = midiFile({10, 20, 30}, 3);
    for (size_t cut : cutPoints(midi.size(), 30, {32, 40, 60, 68, midi.size()})) {
        MemoryDataView view(Bytes(midi.begin(), midi.begin() + cut), 1, 4096, false);
        const auto info = FileInf::identify(view, view.getSize());
        // Each declared track needs its chunk header.
        const bool complete = cut >= 14 + 18 + 28 + 8;
        EXPECT_EQ(info->getElementText(fieFileType), complete ? "MID" : "Unknown") << cut;
    }
}

TEST(AudioHostile, LengthsAtTheirMaximum) {
    // ID3: a frame size of all ones ends the walk; a tag size of all ones
    // fails only with metadata (the body cannot be read).
    Bytes frame = id3Text(3, "TIT2", "x");
    frame[4] = frame[5] = frame[6] = frame[7] = 0xFF;
    EXPECT_EQ(parseExact<FileInf::ID3Parser>(id3Tag(3, frame), Parser::pfAll, uint64_t(0)).result, Parser::prEndFound);
    Bytes huge = id3Tag(4, id3Text(4, "TIT2", "x"));
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    EXPECT_EQ(parseExact<FileInf::ID3Parser>(huge, Parser::pfAll, uint64_t(0)).result, Parser::prNotThisFormat);
    const Outcome sized = parseExact<FileInf::ID3Parser>(huge, Parser::pfEndOffset, uint64_t(0));
    EXPECT_EQ(sized.end, 10 + ((0xFFull << 21) | (0xFF << 14) | (0xFF << 7) | 0xFF));

    // IFF: every chunk size of all ones steps out of the form at once.
    Bytes iff = iffForm("AIFF", concat({iffChunk("COMM", commData(2, 0xFFFFFFFF, 0xFFFF, rate44100)),
                                        iffChunk("SSND", Bytes(16, 0))}));
    iff[12 + 26 + 4] = iff[12 + 26 + 5] = iff[12 + 26 + 6] = iff[12 + 26 + 7] = 0xFF;
    const Outcome form = parseExact<FileInf::AIFFParser>(iff, Parser::pfAll);
    EXPECT_EQ(form.result, Parser::prEndFound);
    EXPECT_EQ(form.end, iff.size());

    // MIDI: 65535 declared tracks of the largest length, and a header length
    // of all ones: rejected, not walked for ever.
    Bytes midi = midiFile({}, 0xFFFF);
    append(midi, std::string("MTrk"));
    be32(midi, 0xFFFFFFF0);
    midi.resize(1024, 0);
    EXPECT_EQ(FileInf::identifyBuffer(midi.data(), uint32_t(midi.size()))->getElementText(fieFileType), "Unknown");
    Bytes header = midiFile({}, 1);
    header[4] = header[5] = header[6] = header[7] = 0xFF;
    EXPECT_EQ(FileInf::identifyBuffer(header.data(), uint32_t(header.size()))->getElementText(fieFileType), "Unknown");

    // DSS: the longest recording length, and the shortest above 0.1 s over a
    // long run of blocks: no overflow of the bit rate.
    const Bytes dss = dssFile(1, "140215093000", 0xFFFFFFFF, 2);
    const auto info = FileInf::identifyBuffer(dss.data(), uint32_t(dss.size()));
    EXPECT_EQ(info->getElementText(fieFileType), "DSS");
    EXPECT_FALSE(info->isPresent(fieAudioBitRate));
    const Bytes many = dssFile(1, "140215093000", 101, 120000);
    MemoryDataView manyView(many, 512, 65536, false);
    FileInf::DSSParser manyBlocks(&manyView);
    EXPECT_EQ(manyBlocks.parse(Parser::pfAll), Parser::prEndFound);
    EXPECT_EQ(manyBlocks.getEndOffset(), many.size());
    EXPECT_EQ(manyBlocks.getBitRate(), 0u);  // 4.9e9 bits/s does not fit

    // ADTS: the longest frame length.
    Bytes longest;
    for (int i = 0; i < 100; ++i) append(longest, AdtsFrame().bytes(8191));
    EXPECT_EQ(parseExact<FileInf::AACParser>(longest, Parser::pfEndOffset).end, 100u * 8191);
}
