// The three JPEG recognizers on hand-made headers, on real libjpeg output and
// on a medium holding many JPEG files between signature-only files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testsupport/JpegMaker.h"
#include "MemoryDataView.h"
#include "ScanMedium.h"
#include "fileinf/FileTypes.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/LogCapture.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentRecognizers/ContentRecognizerExifJPEG.h"
#include "recognition/ContentRecognizers/ContentRecognizerGenericJPEG.h"
#include "recognition/ContentRecognizers/ContentRecognizerJFIFJPEG.h"
#include "recognition/ContentType.h"

using namespace ContentRecognition;
using namespace RecognitionTest;
using namespace TestSupport;
using namespace std::string_literals;

namespace {

std::string segment(uint8_t code, const std::string& payload) {
    const size_t length = payload.size() + 2;
    return "\xFF"s + char(code) + char(length >> 8) + char(length & 0xFF) + payload;
}

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string exifApp1(const std::string& model) { return segment(0xE1, bytesOf(makeExifPayload(model))); }
const std::string soi = "\xFF\xD8"s;
const std::string jfifApp0 = segment(0xE0, "JFIF\0\x01\x01\0\0\x01\0\x01\0\0"s);
const std::string dqt = segment(0xDB, std::string(65, '\x01'));
const std::string dht = segment(0xC4, std::string(30, '\x01'));

MemoryDataView viewOf(const std::string& bytes, size_t size = 0) {
    std::vector<uint8_t> v(bytes.begin(), bytes.end());
    if (v.size() < size) v.resize(size);
    return MemoryDataView(std::move(v), 512);
}

// A view of `size` bytes: the given prefix, then zeros. Serves any range
// without holding it, and counts what it serves.
class ZeroTailView : public Utils::DataView {
public:
    ZeroTailView(std::string prefix, uint64_t size) : m_prefix(std::move(prefix)), m_size(size) {}
    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return m_size / 512; }
    uint32_t getMaxDataLength() const override { return 65536; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 65536 * 65536; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        if (length == 0 || length > m_scratch.size() || offset + length > m_size) return nullptr;
        served += length;
        std::memset(m_scratch.data(), 0, length);
        if (offset < m_prefix.size())
            std::memcpy(m_scratch.data(), m_prefix.data() + offset,
                        std::min<uint64_t>(length, m_prefix.size() - offset));
        return m_scratch.data();
    }
    uint64_t served = 0;

private:
    std::string m_prefix;
    uint64_t m_size;
    std::vector<uint8_t> m_scratch = std::vector<uint8_t>(1 << 20);
};

}  // namespace

TEST(JpegRecognizers, HeaderChecksSplitTheJpegFamily) {
    struct Case {
        const char* what;
        std::string bytes;
        bool exif, jfif, generic;
        uint64_t exifOffset;
    };
    const Case cases[] = {
        {"Exif APP1 first", soi + exifApp1("Camera One") + dqt, true, false, true, 2},
        {"JFIF then Exif", soi + jfifApp0 + exifApp1("Camera One") + dqt, true, false, true, 2 + jfifApp0.size()},
        {"Exif behind two other APPn", soi + segment(0xE2, "ICC_PROFILE") + segment(0xED, "Photoshop") +
                                           exifApp1("Camera One"),
         true, false, true, 2 + 4 + 11 + 4 + 9},
        {"JFIF then a quantisation table", soi + jfifApp0 + dqt, false, true, true, 0},
        {"CJFX", soi + segment(0xE0, "CJFX\0\x01\x01\0\0\x01\0\x01\0\0"s) + dqt, false, true, true, 0},
        {"quantisation table first", soi + dqt + jfifApp0, false, false, false, 0},
        {"Huffman table first", soi + dht + dqt, false, false, true, 0},
        {"Exif after a table", soi + dqt + exifApp1("Camera One"), false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataView view = viewOf(c.bytes);
        ContentRecognizerExifJPEG exif(&view);
        ContentRecognizerJFIFJPEG jfif(&view);
        ContentRecognizerGenericJPEG generic(&view);
        EXPECT_EQ(exif.checkHeader(), c.exif);
        EXPECT_EQ(exif.getExifOffset(), c.exifOffset);
        EXPECT_EQ(jfif.checkHeader(), c.jfif);
        EXPECT_EQ(generic.checkHeader(), c.generic);
    }
}

TEST(JpegRecognizers, FileTypesBeforeSizing) {
    MemoryDataView view = viewOf(soi + jfifApp0 + dqt);
    EXPECT_EQ(ContentRecognizerExifJPEG(&view).getFileType(), 0u);  // two ids: set while sizing
    EXPECT_EQ(ContentRecognizerJFIFJPEG(&view).getFileType(), uint32_t(ftJFIFJPEG));
    EXPECT_EQ(ContentRecognizerGenericJPEG(&view).getFileType(), uint32_t(ftGenericJPEG));
    ContentRecognizerExifJPEG unchecked(&view);
    EXPECT_EQ(unchecked.getFileSize(), 0u);  // checkHeader never found a segment
}

TEST(JpegRecognizers, SizeRealJpegFilesExactly) {
    struct Case {
        const char* what;
        JpegOptions options;
        bool exif, jfif, generic;
        FileType exifType;
    };
    JpegOptions jfif;
    jfif.width = 320, jfif.height = 240;
    JpegOptions exif = jfif;
    exif.jfif = false, exif.exifModel = "Model Camera X100";
    JpegOptions both = jfif;
    both.exifModel = "Other Cam";
    JpegOptions adobe = jfif;
    adobe.jfif = false, adobe.markers = {{JPEG_APP0 + 14, "Adobe\0\x64\0\0\0\0\x01"s}};
    JpegOptions large = jfif;
    large.width = 1600, large.height = 1200, large.quality = 95;
    const Case cases[] = {
        {"JFIF", jfif, false, true, true, ftCount},
        {"Exif", exif, true, false, true, ftExifJPEG},
        {"JFIF and Exif", both, true, false, true, ftExifJPEG},
        {"Adobe APP14", adobe, false, false, true, ftCount},
        {"large JFIF", large, false, true, true, ftCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = makeJpeg(c.options);
        // Random-looking bytes after the file must not change its size.
        std::string bytes = bytesOf(file);
        for (int i = 0; i < 3000; ++i) bytes += char(i * 7919 % 251);
        MemoryDataView view = viewOf(bytes);

        ContentRecognizerExifJPEG exifRecognizer(&view);
        ASSERT_EQ(exifRecognizer.checkHeader(), c.exif);
        if (c.exif) {
            EXPECT_EQ(exifRecognizer.getFileSize(), file.size());
            EXPECT_EQ(exifRecognizer.getFileType(), uint32_t(c.exifType));
        }
        ContentRecognizerJFIFJPEG jfifRecognizer(&view);
        ASSERT_EQ(jfifRecognizer.checkHeader(), c.jfif);
        if (c.jfif) {
            EXPECT_EQ(jfifRecognizer.getFileSize(), file.size());
        }
        ContentRecognizerGenericJPEG genericRecognizer(&view);
        ASSERT_EQ(genericRecognizer.checkHeader(), c.generic);
        if (c.generic) {
            EXPECT_EQ(genericRecognizer.getFileSize(), file.size());
        }
    }
}

TEST(JpegRecognizers, CamerasWithoutMarkerStructureAreSizedFromTheExifSegment) {
    struct Case {
        std::string model;
        uint64_t (*size)(uint64_t appEnd);
    };
    const Case cases[] = {
        {"KODAK KD-510Z ZOOM", [](uint64_t a) { return (a + 15) / 16 * 16 + 10265088; }},
        {"KD-400Z", [](uint64_t a) { return (a + 13) / 16 * 16 + 7998464; }},
        {"DiMAGE G400", [](uint64_t a) { return (a + 15) / 16 * 16 + 7907328; }},
        {"DiMAGE G530", [](uint64_t a) { return (a + 15) / 16 * 16 + 10454016; }},  // not the G5 row
        {"DiMAGE G500", [](uint64_t a) { return (a + 15) / 16 * 16 + 10265088; }},
        {"  DiMAGE G600\t", [](uint64_t a) { return (a + 15) / 16 * 16 + 12166656; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Raw data, not a marker, right after the Exif segment.
        for (const std::string& pad : {""s, "x"s, "xyz"s}) {
            const std::string bytes = soi + exifApp1(c.model + pad) + "\x00\x11\x22"s;
            const uint64_t appEnd = 2 + exifApp1(c.model + pad).size();
            MemoryDataView view = viewOf(bytes);
            ContentRecognizerExifJPEG recognizer(&view);
            ASSERT_TRUE(recognizer.checkHeader());
            EXPECT_EQ(recognizer.getFileSize(), c.size(appEnd)) << pad;
            EXPECT_EQ(recognizer.getFileType(), uint32_t(ftExifJPEG));
        }
    }
    // Same layout, unknown model: logged, then the JPEG walk decides: no
    // image follows the header, which is all there is of the photo.
    MemoryDataView view = viewOf(soi + exifApp1("KD-999Q") + "\x00\x11\x22"s);
    ContentRecognizerExifJPEG recognizer(&view);
    ASSERT_TRUE(recognizer.checkHeader());
    LogCapture log;
    EXPECT_EQ(recognizer.getFileSize(), 2 + exifApp1("KD-999Q").size());
    EXPECT_EQ(recognizer.getEnd(), FileEnd::broken);
    EXPECT_TRUE(log.contains(Log::llDebug, "Model KD-999Q"));
}

TEST(JpegRecognizers, MultiPictureFileEndsAfterItsSecondImage) {
    JpegOptions first;
    first.jfif = false, first.exifModel = "Stereo Cam", first.width = 200, first.height = 150;
    first.markers = {{JPEG_APP0 + 2, "MPF\0MM\0\x2A\0\0\0\x08"s}};
    JpegOptions second = first;
    second.exifModel.clear(), second.seed = 9;
    const std::vector<uint8_t> a = makeJpeg(first), b = makeJpeg(second);
    for (uint64_t alignment : {64u, 512u}) {
        SCOPED_TRACE(alignment);
        // The second image at the first boundary of this alignment after the
        // first image; for 512 the 64-byte boundary before it holds no FF D8.
        const uint64_t start = (a.size() + alignment - 1) / alignment * alignment;
        if (alignment == 512) {
            ASSERT_NE(start, (a.size() + 63) / 64 * 64) << "pick another image size";
        }
        std::string bytes = bytesOf(a);
        bytes.resize(start, '\x11');
        bytes += bytesOf(b);
        bytes += std::string(2000, '\x22');
        MemoryDataView view = viewOf(bytes);
        ContentRecognizerExifJPEG recognizer(&view);
        ASSERT_TRUE(recognizer.checkHeader());
        EXPECT_EQ(recognizer.getFileSize(), start + b.size());
        EXPECT_EQ(recognizer.getFileType(), uint32_t(ftMPO));
    }
}

TEST(JpegRecognizers, TrailerTextExtendsTheFileOnlyNearItsEnd) {
    JpegOptions options;
    options.jfif = false, options.exifModel = "Trailer Cam";
    const std::vector<uint8_t> file = makeJpeg(options);
    for (uint64_t gap : {0u, 100u, 4088u, 4089u, 4096u}) {
        std::string bytes = bytesOf(file) + std::string(gap, '\x33') + "cbipcbbl" + std::string(600, '\x44');
        MemoryDataView view = viewOf(bytes);
        ContentRecognizerExifJPEG recognizer(&view);
        ASSERT_TRUE(recognizer.checkHeader());
        // Found while it lies wholly within 4096 bytes after the end.
        const uint64_t expected = gap + 8 <= 4096 ? file.size() + gap + 8 : file.size();
        EXPECT_EQ(recognizer.getFileSize(), expected) << gap;
    }
}

TEST(JpegRecognizers, DynaxFilesEndAfterTheirSecondBlock) {
    JpegOptions options;
    options.jfif = false, options.exifModel = "DYNAX 5D";
    const std::vector<uint8_t> file = makeJpeg(options);
    const uint64_t q = (file.size() + 1023) / 1024 * 1024 + 4;
    std::string bytes = bytesOf(file);
    bytes.resize(q, '\0');
    bytes += "\xD8\xFF"s + std::string(5000, '\x55') + "\xFF\xD9"s + std::string(100, '\0');
    MemoryDataView view = viewOf(bytes);
    ContentRecognizerExifJPEG recognizer(&view);
    ASSERT_TRUE(recognizer.checkHeader());
    EXPECT_EQ(recognizer.getFileSize(), q + 2 + 5000 + 2);
}

TEST(JpegRecognizers, TruncatedFilesAreCutShortAndOverlongOnesNotSized) {
    JpegOptions options;
    const std::vector<uint8_t> file = makeJpeg(options);
    // Cut before the end-of-image marker, the medium's last block filled with
    // zeros: cut short at the medium's end.
    MemoryDataView cut = viewOf(bytesOf(file).substr(0, file.size() - 40), 4096);
    ContentRecognizerJFIFJPEG jfif(&cut);
    ASSERT_TRUE(jfif.checkHeader());
    EXPECT_EQ(jfif.getFileSize(), 4096u);
    EXPECT_EQ(jfif.getEnd(), FileEnd::cutShort);

    // An end marker past the type's maximum size, zeros before it: the
    // header is all there is of the photo.
    const uint64_t maxSize = 33554432;
    const std::string header = soi + segment(0xEE, "Adobe") + dqt;
    std::string generic = header;
    generic.resize(maxSize + 1, '\0');
    generic += "\xFF\xD9"s;
    MemoryDataView far = viewOf(generic);
    ContentRecognizerGenericJPEG recognizer(&far);
    ASSERT_TRUE(recognizer.checkHeader());
    EXPECT_EQ(recognizer.getFileSize(), header.size());
    EXPECT_EQ(recognizer.getEnd(), FileEnd::broken);
}

TEST(JpegRecognizers, ATruncatedJpegBeforeAHugeEmptyAreaCostsBoundedWork) {
    JpegOptions options;
    options.width = 640, options.height = 480;
    std::string jfifFile = bytesOf(makeJpeg(options));
    options.jfif = false, options.exifModel = "Bounded Cam";
    std::string exifFile = bytesOf(makeJpeg(options));
    const uint64_t medium = uint64_t(64) << 30;  // 64 GiB of zeros behind the cut file
    const uint64_t bound = 33554432 + (2u << 20);
    {
        ZeroTailView view(jfifFile.substr(0, jfifFile.size() / 2), medium);
        ContentRecognizerJFIFJPEG recognizer(&view);
        ASSERT_TRUE(recognizer.checkHeader());
        EXPECT_EQ(recognizer.getFileSize(), 0u);
        EXPECT_LT(view.served, 2 * bound);
    }
    {
        ZeroTailView view(exifFile.substr(0, exifFile.size() / 2), medium);
        ContentRecognizerExifJPEG recognizer(&view);
        ASSERT_TRUE(recognizer.checkHeader());
        EXPECT_EQ(recognizer.getFileSize(), 0u);
        EXPECT_LT(view.served, 2 * bound);
    }
}

TEST(JpegRecognizers, ScanFindsThirtyJpegsBetweenSignatureOnlyFiles) {
    struct Expected {
        std::string type;
        uint32_t fileType;
        uint64_t start, end;
        bool operator==(const Expected&) const = default;
    };
    const std::pair<std::string, std::string> signatureOnly[] = {
        {"\xDC\xA7\xC4\xFD"s, "ZOO Archive"}, {"Creative Voice File"s, "Creative Voice File"},
        {"SIT!"s, "Stuff It Expander"}};
    const uint32_t signatureOnlyTypes[] = {ftZOO, ftVOC, ftSIT};

    std::vector<uint8_t> medium;
    std::vector<Expected> expected;
    auto alignBlock = [](uint64_t v) { return (v + 511) / 512 * 512; };
    uint64_t at = 0;
    for (uint32_t i = 0; i < 30; ++i) {
        if (i % 4 == 1) {
            const auto& [bytes, name] = signatureOnly[i % 3];
            put(medium, at, bytes);
            expected.push_back({name, signatureOnlyTypes[i % 3], at, 0});  // ends at the next JPEG
            at += 3 * 512;
        }
        if (!expected.empty() && expected.back().end == 0) expected.back().end = at;
        JpegOptions o;
        o.width = 96 + 24 * i, o.height = 64 + 16 * i, o.seed = i + 1;
        std::string type;
        uint32_t fileType;
        if (i % 3 == 0) {
            type = "JFIF JPEG", fileType = ftJFIFJPEG;
        } else if (i % 3 == 1) {
            o.jfif = false, o.exifModel = "Scan Camera " + std::to_string(i);
            type = "Exif JPEG", fileType = ftExifJPEG;
        } else {
            o.jfif = false, o.markers = {{JPEG_APP0 + 14, "Adobe\0\x64\0\0\0\0\x01"s}};
            type = "Generic JPEG", fileType = ftGenericJPEG;
        }
        const std::vector<uint8_t> file = makeJpeg(o);
        ASSERT_GE(file.size(), 512u);
        put(medium, at, bytesOf(file));
        expected.push_back({type, fileType, at, at + file.size()});
        at = alignBlock(at + file.size()) + (i % 2) * 512;
    }
    put(medium, at, "\xDC\xA7\xC4\xFD"s);
    expected.push_back({"ZOO Archive", ftZOO, at, at + 10 * 512});
    medium.resize(at + 10 * 512);

    for (bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "overlapping" : "not overlapping");
        MemoryDataView view(medium, 512);
        ContentAnalyzerImpl analyzer;
        ASSERT_EQ(analyzer.setOverlapping(overlapping), resOK);
        std::vector<Expected> found;
        for (const ContentAnalysisResult& r : scanMedium(analyzer, view))
            found.push_back({r.contentType->getName(), r.fileType, r.startOffset, r.endOffset});
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].type, expected[i].type) << i;
            EXPECT_EQ(found[i].fileType, expected[i].fileType) << i;
            EXPECT_EQ(found[i].start, expected[i].start) << i;
            EXPECT_EQ(found[i].end, expected[i].end) << i;
        }
    }
}

// A photo is whole only when its image data was walked to its own end marker:
// an Exif header whose image proper starts with a second SOI comes back whole;
// the thumbnail's end marker never ends a photo; another image's SOI inside
// scan data or at a sector inside its header, or bytes no scan may hold, cut
// it there as broken.
TEST(JpegRecognizers, APhotoEndsWholeOnlyAtItsOwnImagesEnd) {
    JpegOptions options;
    options.width = 160, options.height = 120, options.jfif = false;
    const std::string image = bytesOf(makeJpeg(options));  // SOI, DQT, ...
    ASSERT_EQ(image.substr(0, 4), "\xFF\xD8\xFF\xDB"s);
    const std::string thumbnail = image;  // inside the Exif segment below
    const std::string header = soi + segment(0xE1, bytesOf(makeExifPayload("Thumb Cam")) + thumbnail);
    ASSERT_GT(header.size(), 1024u);
    const std::string scanStart = image.substr(0, image.find("\xFF\xDA"s) + 20);

    std::mt19937 random(5);
    std::string noise(8192, '\0');
    for (char& c : noise) c = char(random());
    struct Case {
        const char* what;
        std::string bytes;
        uint64_t size;
        FileEnd end;
    } cases[] = {
        {"the image proper after a second SOI", header + image + noise, header.size() + image.size(),
         FileEnd::marked},
        {"the header and thumbnail, then random bytes", header + noise, header.size(), FileEnd::broken},
        {"cut inside its scan, then another photo", header + scanStart + image + noise,
         header.size() + scanStart.size(), FileEnd::broken},
        // Its header's first sector, then another photo's first sector: kept
        // up to that photo.
        {"its header cut by another photo's", header.substr(0, 512) + image + noise, 512, FileEnd::broken},
    };
    for (const Case& c : cases) {
        MemoryDataView view = viewOf(c.bytes);
        ContentRecognizerExifJPEG recognizer(&view);
        ASSERT_TRUE(recognizer.checkHeader()) << c.what;
        const uint64_t size = recognizer.getFileSize();
        EXPECT_EQ(recognizer.getEnd(), c.end) << c.what;
        if (c.end == FileEnd::marked) {
            EXPECT_EQ(size, c.size) << c.what;
        } else {
            // Broken where the foreign bytes start, or a little into them
            // (random bytes may pass for scan data for a while).
            EXPECT_GE(size, c.size) << c.what;
            EXPECT_LT(size, c.size + 4096) << c.what;
        }
    }
}

// A photo cut inside its scan data runs on over the next file before its
// structure breaks; that broken find hides nothing when finds may not overlap.
TEST(JpegRecognizers, ABrokenPhotoHidesNoWholeFileInsideIt) {
    const std::vector<uint8_t> png = readFileBytes("/usr/share/forensics-samples/original-files/pic1/debian_logo.png");
    if (png.empty()) GTEST_SKIP() << "forensics-samples-files is not installed";
    JpegOptions options;
    options.width = 320, options.height = 240;
    const std::string photo = bytesOf(makeJpeg(options));
    const std::string cut = photo.substr(0, photo.size() * 3 / 5);
    std::mt19937 random(3);
    std::string medium = cut;
    medium.resize((medium.size() + 511) / 512 * 512, '\x11');
    const uint64_t pngAt = medium.size();
    medium += bytesOf(png);
    for (int i = 0; i < 65536; ++i) medium += char(random());
    medium.resize((medium.size() + 511) / 512 * 512, '\0');

    for (bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "overlapping" : "not overlapping");
        MemoryDataView view = viewOf(medium);
        ContentAnalyzerImpl analyzer;
        ASSERT_EQ(analyzer.setOverlapping(overlapping), resOK);
        bool brokenPhoto = false, wholePng = false;
        for (const ContentAnalysisResult& r : scanMedium(analyzer, view)) {
            if (r.startOffset == 0) {
                brokenPhoto = r.end == FileEnd::broken && r.endOffset > pngAt;
            }
            if (r.fileType == ftPNG && r.startOffset == pngAt && r.endOffset == pngAt + png.size()) wholePng = true;
        }
        EXPECT_TRUE(brokenPhoto) << "the photo does not run over the next file: no case";
        EXPECT_TRUE(wholePng);
    }
}

// Two baseline photos written side by side in 4 KiB clusters, the smaller
// first: the larger one's span holds the smaller one's end marker, which its
// marker walk alone would take for its own.
TEST(JpegRecognizers, ALargerPhotoInterleavedWithASmallerOneEndsWhereItsDataStops) {
    constexpr size_t cluster = 4096;
    JpegOptions options;
    options.width = 256, options.height = 192, options.seed = 7;
    const std::string small = bytesOf(makeJpeg(options));
    options.width = 1024, options.height = 768, options.seed = 8;
    const std::string large = bytesOf(makeJpeg(options));
    ASSERT_GT(small.size(), 2 * cluster);
    ASSERT_GT(large.size(), small.size() + 2 * cluster);
    const auto piece = [](const std::string& file, size_t index) {
        std::string bytes = file.substr(std::min(file.size(), index * cluster), cluster);
        bytes.resize(cluster, '\0');
        return bytes;
    };
    // The small photo's first cluster, then one of each in turn.
    std::string medium = piece(small, 0);
    const uint64_t largeAt = medium.size();
    for (size_t i = 0; i * cluster < large.size(); ++i) {
        medium += piece(large, i);
        if ((i + 1) * cluster < small.size()) medium += piece(small, i + 1);
    }
    MemoryDataView view = viewOf(medium.substr(largeAt));
    ContentRecognizerJFIFJPEG recognizer(&view);
    ASSERT_TRUE(recognizer.checkHeader());
    const uint64_t size = recognizer.getFileSize();
    EXPECT_EQ(recognizer.getEnd(), FileEnd::broken);
    // Its own first cluster holds together; the small photo's data follows it
    // (decoded with the same standard tables, it may pass for a while), and
    // the small photo's end marker, at most where it is found out, is not
    // a whole end.
    const uint64_t smallEnd = medium.find("\xFF\xD9"s, largeAt) + 2 - largeAt;
    EXPECT_GE(size, cluster - 16);
    EXPECT_LE(size, smallEnd);
}
