// Real files of every kind the recognizers size, nobody here wrote them (the
// format corpus, Debian's forensics samples, files made by the packaged
// tools), each at a sector start on a medium: placed whole, then cut at 35 to
// 95% and followed by random bytes, zeros or another file. A find named whole
// is an original placed whole, or an item inside one; a cut file is found
// where it was found whole, never whole, holding every byte the medium has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"

using namespace RecognitionTest;
using ContentRecognition::ContentAnalysisResult;
using ContentRecognition::ContentAnalyzerImpl;
using ContentRecognition::provesEnd;

namespace {

namespace fs = std::filesystem;

struct Sample {
    std::string name;
    std::string bytes;
};

const std::string corpusFolder = std::string(KX_CORPUS_DIR) + "/format-samples/";
const std::string forensicsFolder = "/usr/share/forensics-samples/original-files/";

std::vector<Sample> samplesOfEveryKind(const ScratchFolder& folder) {
    std::vector<Sample> list;
    const auto add = [&list](const std::string& path) {
        const std::string bytes = ScratchFolder::read(path);
        if (!bytes.empty()) list.push_back({fs::path(path).filename(), bytes});
    };
    for (const char* name :
         {"AIFF.aif", "ASF.wmv", "BMP.bmp", "CanonRaw.crw", "DNG.dng", "EXE.exe", "Flash.flv", "Flash.swf",
          "FlashPix.ppt", "FujiFilm.raf", "ICO.ico", "M2TS.mts", "MXF.mxf", "Minolta.mrw", "Nikon.nef", "Olympus.dss",
          "PCX.pcx", "PSP.psp", "Panasonic.rw2", "PhaseOne.iiq", "Photoshop.psd", "QuickTime.heic", "RIFF.avi", "RIFF.wav", "RIFF.webp", "RTF.rtf", "Real.ra", "Real.rm", "Sigma.x3f",
          "ZIP.rar", "AAC.aac", "ExifTool.tif", "Font.afm", "LNK.lnk", "GIF.gif", "PNG.png", "MP3.mp3"})
        add(corpusFolder + name);
    for (const char* name : {"audio1/debian.wav", "audio2/deleted.wav", "movie2/movie-hello.mpeg"})
        add(forensicsFolder + name);
    // A library the cross compiler ships, its checksum set.
    add("/usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll");
    // Made with the packaged tools, where they are installed.
    const std::string av = "ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=25:duration=2 -f lavfi -i sine=d=2 ";
    const std::pair<const char*, std::string> made[] = {
        {"x.tar", "head -c 30000 /dev/urandom > r.bin && seq 1 4000 > t.txt && tar -cf x.tar r.bin t.txt"},
        {"x.cab", "gcab -c x.cab r.bin t.txt"},
        {"x.a", "ar rc x.a r.bin t.txt"},
        {"x.flv", av + "-c:v flv -c:a mp3 x.flv"},
        {"x.wmv", av + "-c:v wmv2 -c:a wmav2 x.wmv"},
        {"x.rm", av + "-c:v rv10 -c:a ac3 x.rm"},
        {"x.mp4", av + "-c:v libx264 -pix_fmt yuv420p -c:a aac x.mp4"},
        {"x.mpg", av + "-c:v mpeg1video -c:a mp2 -f mpeg x.mpg"},
        {"x.ts", av + "-c:v mpeg2video -c:a mp2 -f mpegts x.ts"},
        {"x.aiff", "sox -n -r 22050 -c 1 x.aiff synth 1 sine 440"},
        {"x.au", "sox -n -r 8000 -c 1 x.au synth 1 sine 440"},
        {"x.bmp", "convert -size 96x64 gradient:red-blue BMP3:x.bmp"},
        // Run-length: its codes walked to their end within the picture; a
        // colour profile after them (its bytes unchecked: not whole, kept).
        {"r.bmp", "convert -seed 3 -size 97x61 plasma:fractal -type palette -compress RLE BMP3:r.bmp"},
        {"p.bmp", "convert -seed 3 -size 97x61 plasma:fractal -type palette -compress RLE -profile "
                  "/usr/share/color/icc/ghostscript/srgb.icc BMP:p.bmp"},
        {"x.pcx", "convert -size 96x64 gradient: -colors 200 x.pcx"},
        {"x.psd", "convert -size 96x64 gradient:red-blue x.psd"},
        {"x.heic", "convert -seed 1 -size 96x64 plasma:fractal x.heic"},
        // Its directory after the image data: cut, only the header is left.
        {"x.tif", "convert -seed 3 -size 96x64 plasma:fractal -compress none x.tif"},
        // The corpus movie with 4000 more body bytes, deflated.
        {"c.swf", "python3 -c \"import random, sys, zlib; "
                  "b = open(sys.argv[1], 'rb').read()[8:] + random.Random(1).randbytes(4000); "
                  "open('c.swf', 'wb').write(b'CWS\\x06' + (8 + len(b)).to_bytes(4, 'little') + zlib.compress(b))\" '" +
                      corpusFolder + "Flash.swf'"},
    };
    for (const auto& [name, command] : made)
        if (std::system(("cd '" + folder.path() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0)
            add(folder / name);
    return list;
}

struct PlacedSample {
    const Sample* original;
    uint64_t at;
    uint64_t length;  // bytes of it on the medium
};

std::string fillerBytes(size_t n, std::mt19937& random) { return TestSupport::randomBytes(n, uint32_t(random())); }

const ContentAnalysisResult* findAt(const std::vector<ContentAnalysisResult>& results, uint64_t start) {
    for (const ContentAnalysisResult& r : results)
        if (r.startOffset == start) return &r;
    return nullptr;
}

// Each original, `fraction` of it, then the follower ('r' random bytes, 'z'
// zeros, 'f' another file), the next at a sector start.
std::string layOutSamples(const std::vector<Sample>& list, double fraction, char follower, const std::string& other,
                   std::vector<PlacedSample>& placed, std::mt19937& random) {
    std::string medium = fillerBytes(16 * 1024, random);
    const auto pad = [&medium, &random](char fill) {
        const size_t n = (512 - medium.size() % 512) % 512;
        medium += fill == 'z' ? std::string(n, '\0') : fillerBytes(n, random);
    };
    for (const Sample& o : list) {
        const uint64_t length = fraction >= 1 ? o.bytes.size() : uint64_t(double(o.bytes.size()) * fraction);
        placed.push_back({&o, medium.size(), length});
        medium += o.bytes.substr(0, length);
        if (follower == 'f') {
            pad('r');
            medium += other;
        } else {
            const size_t run = 4096 + random() % 8192;
            medium += follower == 'z' ? std::string(run, '\0') : fillerBytes(run, random);
        }
        pad(follower);
    }
    return medium + fillerBytes(16 * 1024, random);
}

}  // namespace

TEST(CutSampleScan, NoCutFileIsWholeAndEachKeepsWhatTheMediumHolds) {
    ScratchFolder folder;
    const std::vector<Sample> list = samplesOfEveryKind(folder);
    if (list.size() < 20) GTEST_SKIP() << "needs the format corpus and package forensics-samples-files";
    const std::string other = ScratchFolder::read(forensicsFolder + "pic1/debian_logo.png");
    ASSERT_FALSE(other.empty());

    // Placed whole: the size each is found with, when named whole.
    std::map<const Sample*, uint64_t> wholeSize;
    // The smallest file of the type each is found as, when found at all.
    std::map<const Sample*, uint64_t> foundWhenWhole;
    {
        std::mt19937 random(1);
        std::vector<PlacedSample> placed;
        const std::string medium = layOutSamples(list, 1.0, 'r', other, placed, random);
        MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
        ContentAnalyzerImpl analyzer;
        const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
        for (const PlacedSample& p : placed) {
            const ContentAnalysisResult* found = findAt(results, p.at);
            if (found) foundWhenWhole[p.original] = found->contentType->getMinSize();
            if (found && provesEnd(found->end)) {
                wholeSize[p.original] = found->endOffset - found->startOffset;
                // Whole: exactly the original, or a file that ends inside it.
                EXPECT_LE(wholeSize[p.original], p.original->bytes.size()) << p.original->name;
            }
        }
        // Those whose own bytes prove their end, and some whose bytes
        // cannot (samples or packets last, nothing after them to confirm).
        static const std::map<std::string, bool> provable = {
            {"x.tar", true},     {"x.cab", true},      {"x.flv", true},        {"x.wmv", true},
            {"x.mp4", true},     {"EXE.exe", true},    {"libwinpthread-1.dll", true},
            {"RTF.rtf", true},   {"x.a", false},       {"x.ts", false},        {"x.aiff", false},
            {"x.au", false},     {"x.bmp", false},     {"r.bmp", true},        {"p.bmp", false},     {"debian.wav", false},  {"x.rm", true},
            {"RIFF.webp", false}, {"x.tif", false},      {"c.swf", true},        {"x.heic", true},
            {"QuickTime.heic", false}};
        for (const PlacedSample& p : placed) {
            const auto expected = provable.find(p.original->name);
            if (expected == provable.end()) continue;
            EXPECT_EQ(wholeSize.count(p.original) != 0, expected->second) << p.original->name << " placed whole";
            if (expected->second && wholeSize.count(p.original)) {
                EXPECT_EQ(wholeSize[p.original], p.original->bytes.size()) << p.original->name;
            }
        }
    }

    const auto expectKept = [&](const std::vector<ContentAnalysisResult>& results, const PlacedSample& p) {
        SCOPED_TRACE(p.original->name);
        const ContentAnalysisResult* found = findAt(results, p.at);
        // Found whole, and the cut leaves a file its type may have.
        const auto type = foundWhenWhole.find(p.original);
        if (type == foundWhenWhole.end() || p.length < type->second) return;
        if (!found) {
            ADD_FAILURE() << p.original->name << " found whole, but not cut to " << p.length;
            return;
        }
        const uint64_t size = found->endOffset - found->startOffset;
        if (provesEnd(found->end)) {
            // Only a file that ends before the cut.
            const auto whole = wholeSize.find(p.original);
            EXPECT_TRUE(whole != wholeSize.end() && whole->second == size && size <= p.length)
                << p.original->name << " cut to " << p.length << " of " << p.original->bytes.size()
                << ", named whole with " << size << " bytes";
        } else {
            EXPECT_GE(size, p.length) << p.original->name << " cut to " << p.length << " of "
                                      << p.original->bytes.size() << ", kept with " << size << " bytes";
        }
    };
    for (const double fraction : {0.35, 0.5, 0.65, 0.8, 0.95}) {
        for (const char follower : {'r', 'z', 'f'}) {
            const std::string what = std::string(follower == 'r' ? "random bytes" : follower == 'z' ? "zeros" : "a file") +
                                     " after a cut at " + std::to_string(int(fraction * 100)) + "%";
            SCOPED_TRACE(what);
            std::mt19937 random(uint32_t(fraction * 100) + uint32_t(follower));
            std::vector<PlacedSample> placed;
            const std::string medium = layOutSamples(list, fraction, follower, other, placed, random);
            MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
            // Nothing cut hides anything, whether finds may overlap or not.
            for (const bool overlapping : {true, false}) {
                SCOPED_TRACE(overlapping ? "finds may overlap" : "finds may not overlap");
                const std::vector<ContentAnalysisResult> results = scanMedium(view, overlapping);
                for (const PlacedSample& p : placed) expectKept(results, p);
            }
        }
    }
}
