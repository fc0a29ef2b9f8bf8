// Sun audio files made by sox on a scanned medium: one records its data size
// and is sized to it, whatever is found inside it; one that records none ends
// at the next find; one the medium cuts runs past the medium's end. Nothing
// proves their end: none is whole.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/ScratchFolder.h"

using namespace RecognitionTest;
using ContentRecognition::ContentAnalysisResult;
using ContentRecognition::ContentAnalyzerImpl;
using ContentRecognition::FileEnd;

TEST(SunAudioScan, ASunAudioFileEndsAtItsRecordedDataSize) {
    if (!TestSupport::hasTool("sox")) GTEST_SKIP() << "sox missing (package sox)";
    ScratchFolder folder;
    ASSERT_EQ(TestSupport::runCommand("cd '" + folder.path() + "' && sox -n -r 8000 -c 1 -e signed -b 16 t.au synth 1.5 "
                                      "sine 440").status,
              0);
    const std::string au = ScratchFolder::read(folder.path() + "/t.au");
    ASSERT_GT(au.size(), 20000u);
    ASSERT_EQ(au.substr(0, 4), ".snd");
    std::string unknownSize = au;
    unknownSize.replace(8, 4, "\xFF\xFF\xFF\xFF");
    TestSupport::JpegOptions options;
    const std::vector<uint8_t> jpegBytes = TestSupport::makeJpeg(options);
    const std::string jpeg(jpegBytes.begin(), jpegBytes.end());

    std::mt19937 random(9);
    const auto noise = [&random](size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = char(random() | 1);  // never a zero-filled run
        return s;
    };
    const auto pad = [](std::string& medium) { medium.resize((medium.size() + 511) / 512 * 512, '\x55'); };
    struct Case {
        const char* what;
        std::string file;
        bool jpegInside;   // a JPEG planted in its data, at a sector start
        bool cutByMedium;  // the medium ends inside it
        bool recorded;     // sized by its header
    } cases[] = {
        {"recorded size", au, false, false, true},
        {"recorded size, a JPEG inside its data", au, true, false, true},
        {"no recorded size", unknownSize, false, false, false},
        {"recorded size past the medium's end", au, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string medium = noise(4096);
        const uint64_t auAt = medium.size();
        std::string file = c.file;
        if (c.jpegInside) file.replace(8192, jpeg.size(), jpeg);
        medium += c.cutByMedium ? file.substr(0, file.size() / 2) : file;
        pad(medium);
        const uint64_t jpegAt = medium.size() + 1024;
        if (!c.cutByMedium) medium += noise(1024) + jpeg + noise(2048);
        pad(medium);
        MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
        ContentAnalyzerImpl analyzer;
        bool sawAu = false;
        for (const ContentAnalysisResult& r : scanMedium(analyzer, view)) {
            if (r.fileType != ftAU) continue;
            sawAu = true;
            EXPECT_EQ(r.startOffset, auAt);
            // Nothing in the samples confirms the size: never whole.
            EXPECT_EQ(r.end, FileEnd::unproven);
            EXPECT_EQ(r.endOffset, c.recorded ? auAt + au.size() : jpegAt);
        }
        EXPECT_TRUE(sawAu);
    }
}
