// Streams written over or right behind one another, as a reused card holds
// them: an MP3 whose middle another MP3 overwrote, an MP3 cut at a frame and
// a bare one of the same settings behind it, a program stream cut at a
// cluster and another behind it. Every piece is found with all its bytes,
// and no find is whole over another piece's bytes, whether finds may overlap
// or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "testsupport/OracleTools.h"
#include "testsupport/RandomBytes.h"

namespace StreamSeamScan {

using namespace RecognitionTest;
using namespace TestSupport;
using ContentRecognition::ContentAnalysisResult;
using ContentRecognition::provesEnd;

struct Piece {
    uint64_t begin, end;  // on the medium
    std::string what;
};

std::vector<ContentAnalysisResult> scan(const std::string& medium, bool overlapping) {
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    return scanMedium(view, overlapping);
}

void padToSector(std::string& medium, std::mt19937& random) {
    medium += randomBytes((512 - medium.size() % 512) % 512, uint32_t(random()));
}

// No whole find holds bytes of two pieces, or bytes of a piece and others.
void expectWholeWithinOnePiece(const std::vector<ContentAnalysisResult>& results, const std::vector<Piece>& pieces) {
    for (const ContentAnalysisResult& r : results) {
        if (!provesEnd(r.end)) continue;
        bool inside = false;
        for (const Piece& p : pieces) inside = inside || (r.startOffset >= p.begin && r.endOffset <= p.end);
        EXPECT_TRUE(inside) << "whole over other bytes: " << r.startOffset << "-" << r.endOffset;
    }
}

// Every byte of [begin, end) lies in some find of `fileType`.
void expectCovered(const std::vector<ContentAnalysisResult>& results, const Piece& piece, uint32_t fileType) {
    uint64_t covered = piece.begin;
    for (bool grew = true; grew && covered < piece.end;) {
        grew = false;
        for (const ContentAnalysisResult& r : results)
            if (r.fileType == fileType && r.startOffset <= covered && r.endOffset > covered) {
                covered = r.endOffset;
                grew = true;
            }
    }
    EXPECT_GE(covered, piece.end) << piece.what << " (" << piece.begin << "-" << piece.end << ") in no find from "
                                  << covered;
}

const ContentAnalysisResult* findAt(const std::vector<ContentAnalysisResult>& results, uint64_t start) {
    for (const ContentAnalysisResult& r : results)
        if (r.startOffset == start) return &r;
    return nullptr;
}

// MP3s of four kinds (ffmpeg's constant rate with a tag and an Info frame,
// lame's variable rate, MPEG-2 and tagged constant rate) whose clusters from
// 30% on were reused by a short MP3 (tagged, an Info frame only, bare, bare
// with a closing tag): the head ends where the intruder starts, the intruder
// is found, and the first MP3's frames behind it come back as a find of
// their own, to its end.
TEST(StreamSeamScan, Mp3FramesBehindAnotherMp3WrittenOverItsMiddle) {
    if (!hasTool("sox") || !hasTool("lame") || !hasTool("ffmpeg")) GTEST_SKIP() << "sox, lame or ffmpeg missing";
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() +
                      "' && sox -n -r 44100 -c 2 s.wav synth 12 sine 440 && sox -n -r 22050 -c 1 m.wav synth 12 "
                      "sine 300 && sox -n -r 44100 -c 2 i.wav synth 0.9 sine 880"
                      " && ffmpeg -v error -i s.wav -b:a 192k cbr.mp3 && lame --quiet -V 2 s.wav vbr.mp3"
                      " && lame --quiet -b 64 m.wav mpeg2.mp3 && lame --quiet -b 160 --tt A --add-id3v2 s.wav tagged.mp3"
                      " && ffmpeg -v error -i i.wav -b:a 192k -metadata title=B i-tagged.mp3"
                      " && ffmpeg -v error -i i.wav -b:a 128k -id3v2_version 0 i-info.mp3"
                      " && lame --quiet -t -b 128 i.wav i-bare.mp3 && lame --quiet -t -b 128 --id3v1-only --tt B i.wav "
                      "i-closed.mp3")
                  .status,
              0);
    const struct {
        const char* file;
        bool whole;  // the intruder's bytes prove its end
    } intruders[] = {{"i-tagged.mp3", true}, {"i-info.mp3", true}, {"i-bare.mp3", false}, {"i-closed.mp3", false}};
    std::mt19937 random(12);
    for (const char* first : {"cbr.mp3", "vbr.mp3", "mpeg2.mp3", "tagged.mp3"}) {
        const std::string a = ScratchFolder::read(folder / first);
        ASSERT_GT(a.size(), 60000u) << first;
        for (const auto& intruder : intruders) {
            const std::string b = ScratchFolder::read(folder / intruder.file);
            SCOPED_TRACE(std::string(first) + " overwritten by " + intruder.file);
            const uint64_t over = a.size() * 3 / 10 / 512 * 512;
            std::string medium = randomBytes(4096, uint32_t(random()));
            const uint64_t aAt = medium.size(), bAt = aAt + over, bEnd = bAt + b.size(), aEnd = aAt + a.size();
            medium += a.substr(0, over) + b + a.substr(over + b.size());
            medium += randomBytes(4096, uint32_t(random()));
            padToSector(medium, random);
            // The first's frames behind the intruder start within its longest frame.
            constexpr uint64_t longestFrame = 1441;
            for (const bool overlapping : {true, false}) {
                SCOPED_TRACE(overlapping ? "finds may overlap" : "finds may not overlap");
                const std::vector<ContentAnalysisResult> results = scan(medium, overlapping);
                const ContentAnalysisResult* head = findAt(results, aAt);
                ASSERT_NE(head, nullptr);
                EXPECT_FALSE(provesEnd(head->end));
                EXPECT_EQ(head->endOffset, bAt);
                const ContentAnalysisResult* next = findAt(results, bAt);
                ASSERT_NE(next, nullptr) << "the intruder not found";
                EXPECT_EQ(provesEnd(next->end), intruder.whole);
                EXPECT_EQ(next->endOffset, bEnd);
                const ContentAnalysisResult* tail = nullptr;
                for (const ContentAnalysisResult& r : results)
                    if (r.startOffset >= bEnd && r.startOffset < bEnd + longestFrame && r.fileType == ftMP3) tail = &r;
                ASSERT_NE(tail, nullptr) << "the frames behind the intruder in no find";
                EXPECT_EQ(tail->endOffset, aEnd);
                EXPECT_FALSE(provesEnd(tail->end));
                expectWholeWithinOnePiece(results, {{aAt, bAt, "head"}, {bAt, bEnd, "intruder"}, {bEnd, aEnd, "tail"}});
            }
        }
    }
}

// lame's constant-rate MP3 at 48 kHz (frames of 384 bytes, its Info frame
// counting 835), cut at a frame, then at once a bare MP3 of the same settings
// closed by a tag: the walk runs on past the count. The first is whole only
// intact (its music checksum holds up to its count), the second is found
// with all its bytes, and none is whole over both.
TEST(StreamSeamScan, Mp3WalkPastItsEncodersCountEndsThere) {
    if (!hasTool("sox") || !hasTool("lame")) GTEST_SKIP() << "sox or lame missing";
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() +
                      "' && sox -n -r 48000 -c 2 c.wav synth 20 sine 300 && sox -n -r 48000 -c 2 d.wav synth 15 sine "
                      "600 && lame --quiet -b 128 c.wav c.mp3 && lame --quiet -t -b 128 --id3v1-only --tt D d.wav d.mp3")
                  .status,
              0);
    const std::string c = ScratchFolder::read(folder / "c.mp3"), d = ScratchFolder::read(folder / "d.mp3");
    ASSERT_EQ(c.size(), 836u * 384) << "not 835 frames behind the Info frame";
    ASSERT_EQ(d.compare(d.size() - 128, 3, "TAG"), 0);
    std::mt19937 random(13);
    // Frames of the first kept, the Info frame one of them: 836 is all.
    for (const uint64_t frames : {836u, 600u, 301u, 835u}) {
        SCOPED_TRACE("the first's first " + std::to_string(frames) + " frames");
        const uint64_t kept = frames * 384;
        std::string medium = randomBytes(4096, uint32_t(random()));
        const uint64_t cAt = medium.size(), dAt = cAt + kept, dEnd = dAt + d.size();
        medium += c.substr(0, kept) + d + randomBytes(4096, uint32_t(random()));
        padToSector(medium, random);
        for (const bool overlapping : {true, false}) {
            SCOPED_TRACE(overlapping ? "finds may overlap" : "finds may not overlap");
            const std::vector<ContentAnalysisResult> results = scan(medium, overlapping);
            const ContentAnalysisResult* first = findAt(results, cAt);
            ASSERT_NE(first, nullptr);
            if (frames == 836) {
                EXPECT_TRUE(provesEnd(first->end)) << "intact, not whole";
                EXPECT_EQ(first->endOffset, dAt);
                const ContentAnalysisResult* second = findAt(results, dAt);
                ASSERT_NE(second, nullptr) << "the one behind not offered";
                EXPECT_TRUE(provesEnd(second->end));
                EXPECT_EQ(second->endOffset, dEnd);
            } else {
                EXPECT_FALSE(provesEnd(first->end)) << "whole over the next one";
            }
            expectCovered(results, {cAt, dAt, "the first"}, ftMP3);
            expectCovered(results, {dAt, dEnd, "the second"}, ftMP3);
            expectWholeWithinOnePiece(results, {{cAt, dAt, "first"}, {dAt, dEnd, "second"}});
        }
    }
    // Intact, with ten frames of the same settings and a tag behind, too few
    // to stand as a stream: one find over both, not whole.
    const std::string few = d.substr(0, 10 * 384) + d.substr(d.size() - 128);
    std::string medium = randomBytes(4096, uint32_t(random()));
    const uint64_t cAt = medium.size(), fewEnd = cAt + c.size() + few.size();
    medium += c + few + randomBytes(4096, uint32_t(random()));
    padToSector(medium, random);
    for (const bool overlapping : {true, false}) {
        const std::vector<ContentAnalysisResult> results = scan(medium, overlapping);
        const ContentAnalysisResult* first = findAt(results, cAt);
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(provesEnd(first->end)) << "whole though its walk ran past its count";
        EXPECT_EQ(first->endOffset, fewEnd);
    }
}

// Program streams (ffmpeg's MPEG-1 and DVD kinds, the sample movie-hello.mpeg
// where installed) cut at 20 to 95% on cluster boundaries of 512 bytes to
// 32 KiB, another written at once behind: one of the other version, one
// whose clock starts ahead of the cut one's and that closes with an end
// code. The cut one keeps exactly its bytes and the next one is found at its
// start with all of its, whole only where its end code closes it.
TEST(StreamSeamScan, ProgramStreamWrittenRightBehindACutOne) {
    if (!hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ScratchFolder folder;
    const std::string av = "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=5 -f lavfi -i sine=d=5 ";
    ASSERT_EQ(runTool("cd '" + folder.path() + "' && " + av + "-c:v mpeg1video -c:a mp2 -f mpeg p.mpg && " + av +
                      "-c:v mpeg2video -c:a mp2 -f vob p.vob && ffmpeg -v error -i p.mpg -c copy -f mpeg "
                      "-output_ts_offset 30 ahead.mpg")
                  .status,
              0);
    struct Stream {
        std::string name, bytes;
        bool closed;  // ends with the program end code
    };
    std::vector<Stream> streams = {{"p.mpg", ScratchFolder::read(folder / "p.mpg"), false},
                                   {"p.vob", ScratchFolder::read(folder / "p.vob"), false},
                                   {"ahead.mpg + end code", ScratchFolder::read(folder / "ahead.mpg"), true}};
    streams[2].bytes += std::string("\0\0\1\xB9", 4);
    const std::string hello =
        ScratchFolder::read("/usr/share/forensics-samples/original-files/movie2/movie-hello.mpeg");
    if (!hello.empty()) streams.push_back({"movie-hello.mpeg", hello, false});
    const std::pair<size_t, size_t> pairs[] = {{0, 1}, {1, 0}, {0, 2}, {1, 2}, {3, 1}, {3, 2}};
    std::mt19937 random(14);
    for (const auto& [first, second] : pairs) {
        if (first >= streams.size()) continue;
        const Stream& a = streams[first];
        const Stream& b = streams[second];
        std::string medium = randomBytes(4096, uint32_t(random()));
        std::vector<std::pair<uint64_t, uint64_t>> placed;  // start of the cut one, its length
        int row = 0;
        for (const uint64_t cluster : {512u, 2048u, 4096u, 32768u}) {
            // An odd number of clusters: the cut is on no larger boundary.
            const uint64_t percent = 20 + uint64_t(row++) * 25;
            uint64_t cut = a.bytes.size() * percent / 100 / cluster * cluster;
            if (cut / cluster % 2 == 0) cut -= cluster;
            placed.emplace_back(medium.size(), cut);
            medium += a.bytes.substr(0, cut) + b.bytes + randomBytes(8192, uint32_t(random()));
            padToSector(medium, random);
        }
        for (const bool overlapping : {true, false}) {
            SCOPED_TRACE(a.name + " cut, then " + b.name + (overlapping ? ", finds may overlap" : ", no overlap"));
            const std::vector<ContentAnalysisResult> results = scan(medium, overlapping);
            std::vector<Piece> pieces;
            for (const auto& [at, cut] : placed) {
                SCOPED_TRACE("cut to " + std::to_string(cut));
                const ContentAnalysisResult* head = findAt(results, at);
                ASSERT_NE(head, nullptr);
                EXPECT_FALSE(provesEnd(head->end)) << "the cut one named whole";
                EXPECT_EQ(head->endOffset, at + cut) << "the cut one does not end at the cut";
                const ContentAnalysisResult* next = findAt(results, at + cut);
                ASSERT_NE(next, nullptr) << "the next one not found at its start";
                EXPECT_EQ(next->endOffset, at + cut + b.bytes.size());
                EXPECT_EQ(provesEnd(next->end), b.closed);
                pieces.push_back({at, at + cut, "cut"});
                pieces.push_back({at + cut, at + cut + b.bytes.size(), "next"});
            }
            expectWholeWithinOnePiece(results, pieces);
        }
    }
}

// The clock reference (90 kHz) of the last MPEG-1 pack that starts before `end`.
uint64_t lastPackClock(const std::string& stream, size_t end) {
    const size_t at = stream.rfind(std::string("\0\0\1\xBA", 4), end - 4);
    const auto* b = reinterpret_cast<const uint8_t*>(stream.data() + at + 4);
    return uint64_t((b[0] >> 1) & 7) << 30 | uint64_t(b[1]) << 22 | uint64_t(b[2] >> 1) << 15 | uint64_t(b[3]) << 7 |
           uint64_t(b[4] >> 1);
}

// movie-hello.mpeg cut at a 2 KiB cluster, then at once an MPEG-1 stream of
// ffmpeg's whose clock runs on from the cut one's (a fraction of a second
// later) and that closes with an end code: only its system header, unlike
// the cut one's, tells it is another stream.
TEST(StreamSeamScan, ProgramStreamWhoseClockRunsOnWithAnotherSystemHeader) {
    const std::string hello =
        ScratchFolder::read("/usr/share/forensics-samples/original-files/movie2/movie-hello.mpeg");
    if (hello.empty()) GTEST_SKIP() << "needs package forensics-samples-files";
    if (!hasTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const size_t cut = hello.size() / 2 / 4096 * 4096 + 2048;
    const uint64_t clock = lastPackClock(hello, cut);
    ScratchFolder folder;
    ASSERT_EQ(runTool("cd '" + folder.path() +
                      "' && ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=3 -f lavfi -i sine=d=3 "
                      "-c:v mpeg1video -c:a mp2 -f mpeg -output_ts_offset " +
                      std::to_string(double(clock) / 90000 + 0.8) + " next.mpg")
                  .status,
              0);
    const std::string next = ScratchFolder::read(folder / "next.mpg") + std::string("\0\0\1\xB9", 4);
    const uint64_t nextClock = lastPackClock(next, 16);
    ASSERT_GT(nextClock, clock);
    ASSERT_LT(nextClock - clock, 63000u) << "the clock does not run on within 0.7 s";
    std::mt19937 random(16);
    std::string medium = randomBytes(4096, uint32_t(random()));
    const uint64_t at = medium.size(), nextAt = at + cut, nextEnd = nextAt + next.size();
    medium += hello.substr(0, cut) + next + randomBytes(4096, uint32_t(random()));
    padToSector(medium, random);
    for (const bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "finds may overlap" : "finds may not overlap");
        const std::vector<ContentAnalysisResult> results = scan(medium, overlapping);
        const ContentAnalysisResult* head = findAt(results, at);
        ASSERT_NE(head, nullptr);
        EXPECT_FALSE(provesEnd(head->end)) << "named whole over the next one";
        EXPECT_EQ(head->endOffset, nextAt);
        const ContentAnalysisResult* found = findAt(results, nextAt);
        ASSERT_NE(found, nullptr) << "the next one not offered";
        EXPECT_TRUE(provesEnd(found->end));
        EXPECT_EQ(found->endOffset, nextEnd);
    }
}

}  // namespace StreamSeamScan
