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
#include "testsupport/ScratchFolder.h"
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
        // Metadata stripped (exiftool -all=), many editors' exports.
        {"quantisation table first", soi + dqt + jfifApp0, false, false, true, 0},
        {"Huffman table first", soi + dht + dqt, false, false, true, 0},
        {"Exif after a table", soi + dqt + exifApp1("Camera One"), false, false, true, 0},
        {"frame header first", soi + segment(0xC2, std::string(15, '\x01')), false, false, true, 0},
        {"restart interval first", soi + segment(0xDD, "\x00\x10"s) + dqt, false, false, true, 0},
        {"scan header first", soi + segment(0xDA, std::string(10, '\x01')), false, false, false, 0},
        {"end of image first", soi + "\xFF\xD9"s + dqt, false, false, false, 0},
        {"no marker", soi + "\xFF\x00\x00\x43"s + dqt, false, false, false, 0},
        // As lossless encoders write it.
        {"comment first", soi + segment(0xFE, "made losslessly") + dqt, false, false, true, 0},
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
    JpegOptions arithmetic = jfif;
    arithmetic.arithmetic = true;
    JpegOptions arithmeticProgressive = exif;
    arithmeticProgressive.arithmetic = true, arithmeticProgressive.progressive = true;
    JpegOptions tableFirst = jfif;
    tableFirst.jfif = false;
    JpegOptions commentFirst = jfif;
    commentFirst.jfif = false, commentFirst.markers = {{JPEG_COM, "made losslessly"}};
    const Case cases[] = {
        {"arithmetic-coded JFIF", arithmetic, false, true, true, ftCount},
        {"arithmetic-coded progressive Exif", arithmeticProgressive, true, false, true, ftExifJPEG},
        {"comment first", commentFirst, false, false, true, ftCount},
        {"quantisation table first", tableFirst, false, false, true, ftCount},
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
            EXPECT_EQ(exifRecognizer.getEnd(), FileEnd::marked);
        }
        ContentRecognizerJFIFJPEG jfifRecognizer(&view);
        ASSERT_EQ(jfifRecognizer.checkHeader(), c.jfif);
        if (c.jfif) {
            EXPECT_EQ(jfifRecognizer.getFileSize(), file.size());
            EXPECT_EQ(jfifRecognizer.getEnd(), FileEnd::marked);
        }
        ContentRecognizerGenericJPEG genericRecognizer(&view);
        ASSERT_EQ(genericRecognizer.checkHeader(), c.generic);
        if (c.generic) {
            EXPECT_EQ(genericRecognizer.getFileSize(), file.size());
            EXPECT_EQ(genericRecognizer.getEnd(), FileEnd::marked);
        }
    }
}

// Real photos made arithmetic-coded by jpegtran, as djpeg decodes them:
// found whole at their size on a medium.
TEST(JpegRecognizers, ArithmeticCodedPhotosAreFound) {
    if (!hasTool("jpegtran") || !hasTool("djpeg")) GTEST_SKIP() << "jpegtran or djpeg is not installed";
    const std::string forensics = "/usr/share/forensics-samples/original-files/";
    ScratchFolder folder;
    int made = 0;
    for (const char* photo : {"pic1/debian_logo.jpg", "pic1/IMG-20191006-WA0002.jpg", "pic2/d-debian.jpg"}) {
        SCOPED_TRACE(photo);
        const std::string source = forensics + photo;
        const std::string target = folder / "arithmetic.jpg";
        for (const char* options : {"-arithmetic", "-arithmetic -progressive"}) {
            SCOPED_TRACE(options);
            if (runCommand("jpegtran -copy all " + std::string(options) + " -outfile '" + target + "' '" + source +
                           "'")
                    .status != 0)
                continue;
            ASSERT_EQ(runCommand("djpeg '" + target + "' > /dev/null").status, 0) << "djpeg cannot decode it";
            ++made;
            const std::string file = bytesOf(readFileBytes(target));
            std::string medium = std::string(4096, '\x11') + file;
            medium.resize((medium.size() + 511) / 512 * 512 + 4096, '\x33');
            MemoryDataView view = viewOf(medium);
            ContentAnalyzerImpl analyzer;
            const ContentAnalysisResult* found = nullptr;
            const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
            for (const ContentAnalysisResult& r : results)
                if (r.startOffset == 4096) found = &r;
            ASSERT_NE(found, nullptr) << "not offered";
            EXPECT_EQ(found->endOffset - found->startOffset, file.size());
            EXPECT_EQ(found->end, FileEnd::marked);
        }
    }
    if (made == 0) GTEST_SKIP() << "package forensics-samples-files is not installed";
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
            // Nothing in raw data proves its end: kept, never whole, also
            // with the medium holding more after it.
            for (const uint64_t mediumSize : {uint64_t(0), c.size(appEnd) + 4096}) {
                MemoryDataView view = viewOf(bytes, mediumSize);
                ContentRecognizerExifJPEG recognizer(&view);
                ASSERT_TRUE(recognizer.checkHeader());
                EXPECT_EQ(recognizer.getFileSize(), c.size(appEnd)) << pad;
                EXPECT_EQ(recognizer.getFileType(), uint32_t(ftExifJPEG));
                EXPECT_EQ(recognizer.getEnd(), mediumSize == 0 ? FileEnd::cutShort : FileEnd::unproven);
            }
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

namespace {

// An APP2 "MPF" payload: a big-endian MP header whose index IFD holds the
// version, the image count and the MP Entry table: the first image, then one
// entry per (offset, size) given. Offsets count from the MP header.
std::string mpfPayload(uint32_t firstSize, const std::vector<std::pair<uint32_t, uint32_t>>& following) {
    const auto be16s = [](uint32_t v) { return std::string{char(v >> 8), char(v)}; };
    const auto be32s = [&](uint32_t v) { return be16s(v >> 16) + be16s(v & 0xFFFF); };
    const uint32_t count = uint32_t(following.size() + 1);
    std::string p = "MPF\0MM\0\x2A"s + be32s(8) + be16s(3);
    p += be16s(0xB000) + be16s(7) + be32s(4) + "0100";
    p += be16s(0xB001) + be16s(4) + be32s(1) + be32s(count);
    p += be16s(0xB002) + be16s(7) + be32s(16 * count) + be32s(8 + 2 + 3 * 12 + 4);
    p += be32s(0);
    p += be32s(0x20030000) + be32s(firstSize) + be32s(0) + be32s(0);
    for (const auto& [offset, size] : following) p += be32s(0x00020002) + be32s(size) + be32s(offset) + be32s(0);
    return p;
}

// A multi-picture first image whose index names images at the given starts
// (with the sizes given), made twice so that its own size is known.
std::string mpfFirstImage(const std::vector<std::pair<uint64_t, uint32_t>>& images) {
    JpegOptions options;
    options.jfif = false, options.exifModel = "Stereo Cam", options.width = 200, options.height = 150;
    std::vector<std::pair<uint32_t, uint32_t>> entries(images.size(), {0, 0});
    options.markers = {{JPEG_APP0 + 2, mpfPayload(0, entries)}};
    std::string bytes = bytesOf(makeJpeg(options));
    const uint64_t header = bytes.find("MPF\0"s) + 4;
    for (size_t i = 0; i < images.size(); ++i) entries[i] = {uint32_t(images[i].first - header), images[i].second};
    options.markers = {{JPEG_APP0 + 2, mpfPayload(uint32_t(bytes.size()), entries)}};
    return bytesOf(makeJpeg(options));
}

}  // namespace

// The following images of a multi-picture file are those its index names,
// each checked as a photo; one it does not name is not taken.
TEST(JpegRecognizers, MultiPictureFileEndsAfterTheImagesItsIndexNames) {
    JpegOptions other;
    other.jfif = false, other.exifModel = "Phone Cam", other.seed = 9;
    const std::string second = bytesOf(makeJpeg(other));
    // Each entry makes the first image 16 bytes longer.
    const uint64_t firstSize = mpfFirstImage({}).size();
    const uint64_t start = (firstSize + 16 + 511) / 512 * 512;
    std::string damagedSecond = second;
    damagedSecond.replace(damagedSecond.size() / 2, 64, std::string(64, '\x5A'));
    const struct {
        const char* what;
        std::vector<std::pair<uint64_t, uint32_t>> named;
        std::string next;
        uint64_t size;
        FileEnd end;
    } cases[] = {
        {"names the next image", {{start, uint32_t(second.size())}}, second, start + second.size(), FileEnd::marked},
        {"names no other image", {}, second, firstSize, FileEnd::marked},
        {"names a damaged image", {{start, uint32_t(second.size())}}, damagedSecond, start + second.size(),
         FileEnd::broken},
        {"names an image that is not there", {{start, uint32_t(second.size())}}, std::string(second.size(), '\x11'),
         start + second.size(), FileEnd::broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = mpfFirstImage(c.named);
        ASSERT_LE(bytes.size(), start);
        bytes.resize(start, '\x11');
        bytes += c.next + std::string(2000, '\x22');
        MemoryDataView view = viewOf(bytes);
        ContentRecognizerExifJPEG recognizer(&view);
        ASSERT_TRUE(recognizer.checkHeader());
        EXPECT_EQ(recognizer.getFileSize(), c.size);
        EXPECT_EQ(recognizer.getEnd(), c.end);
        EXPECT_EQ(recognizer.getFileType(), uint32_t(ftMPO));
    }
    // On a medium, the photo it does not name is a find of its own.
    std::string medium = std::string(4096, '\x11') + mpfFirstImage({});
    const uint64_t photo = (medium.size() + 511) / 512 * 512;
    medium.resize(photo, '\x11');
    medium += second + std::string(4096, '\x33');
    MemoryDataView view = viewOf(medium, (medium.size() + 511) / 512 * 512);
    ContentAnalyzerImpl analyzer;
    uint64_t firstEnd = 0, secondSize = 0;
    for (const ContentAnalysisResult& r : scanMedium(analyzer, view)) {
        if (r.startOffset == 4096) firstEnd = r.endOffset;
        if (r.startOffset == photo) secondSize = r.endOffset - r.startOffset;
    }
    EXPECT_EQ(firstEnd, 4096 + firstSize);
    EXPECT_EQ(secondSize, second.size());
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
