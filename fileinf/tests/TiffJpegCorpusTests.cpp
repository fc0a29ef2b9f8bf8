// Real camera files from the shared corpus. The EXIF values the JPEG handler
// reports are checked against libtiff reading the same Exif block; the raw
// samples must be told apart as their types (their image data is stripped, so
// sizes are not checked).
#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "FileTypeJPEG.h"
#include "FileTypeTIFF.h"
#include "TiffTestSupport.h"
#include "testsupport/Corpus.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"

using namespace FileInf;
using namespace TiffTest;

namespace {


// Runs the handlers over sample camera files and compares what they report with an independent
// reading or with fixed values. analyzeWith calls one handler directly, while identifyBuffer goes
// through the signatures first. For the Exif comparison readWithLibtiff cuts the Exif block out of
// the JPEG, writes it to a temporary TIFF and fills an ExifOracle, whose make and model are
// trimmed because the handler's are expected without outer blanks. Each test skips itself when the
// corpus is not there.
std::string trimmed(std::string text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What libtiff reads from the Exif block of a JPEG.
struct ExifOracle {
    // Set once libtiff has read IFD0. When it stays false the file is passed over, not failed.
    bool found = false;
    // Separate flags keep an absent tag apart from one that holds empty text or zero.
    bool hasMake = false, hasModel = false, hasDateTime = false, hasExposure = false, hasIso = false;
    std::string make, model, dateTime, dateTimeOriginal;
    double exposure = 0;
    uint32_t iso = 0;
};

// Custom directories hand out tags they do not know as a count and a pointer. The memory belongs
// to libtiff, so the text is copied at once; strnlen keeps the copy inside count bytes when there
// is no closing zero.
std::string anonymousText(TIFF* tiff, uint32_t tag, bool& present) {
    uint32_t count = 0;
    char* text = nullptr;
    present = TIFFGetField(tiff, tag, &count, &text) && text;
    return present ? std::string(text, strnlen(text, count)) : std::string();
}

ExifOracle readWithLibtiff(const std::vector<uint8_t>& jpeg) {
    ExifOracle oracle;
    // The APP1 "Exif" segment, found by a walk of its own.
    size_t at = 2, length = 0, exif = 0;
    // The limit of 10 bytes covers the header and the "Exif" comparison below. The walk ends at FF
    // DA, because compressed image data follows it.
    while (at + 10 < jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xE1 && std::memcmp(&jpeg[at + 4], "Exif", 4) == 0) {
            exif = at;
            break;
        }
        // The stored length counts its own two bytes but not the marker, so a length of 16 moves
        // on by 18.
        at += length + 2;
    }
    // A segment cut off by the end of the file is not given to libtiff.
    if (!exif || exif + 2 + length > jpeg.size()) return oracle;

    // The process id in the name keeps test processes that run at the same time from sharing the
    // file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kx-exif-oracle-" + std::to_string(getpid()) + ".tif");
    {
        std::ofstream out(path, std::ios::binary);
        // The TIFF header starts 10 bytes into the segment: marker 2, length 2 and "Exif" with two
        // zero bytes 6. The last 8 of these count in length, hence length - 8. The inner scope
        // closes the stream before libtiff opens the file.
        out.write(reinterpret_cast<const char*>(&jpeg[exif + 10]), std::streamsize(length - 8));
    }
    // These handlers apply to the whole process and stay off afterwards; makers' Exif blocks would
    // otherwise fill the output with messages.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    // Exif blocks lack the image tags a full directory read insists on: read
    // the header only, then both IFDs as custom directories.
    TIFF* tiff = TIFFOpen(path.c_str(), "rh");
    if (tiff) {
        TIFFCreateDirectory(tiff);
        const uint8_t* header = &jpeg[exif + 10];
        const bool little = header[0] == 'I';
        // IFD0's offset is in header bytes 4 to 7, in the order the header names: little-endian 08
        // 00 00 00 gives 8. The top byte is widened first, as shifting it by 24 as an int could
        // reach the sign bit.
        const uint32_t first = little ? uint32_t(header[4] | header[5] << 8 | header[6] << 16 | uint32_t(header[7]) << 24)
                                      : uint32_t(uint32_t(header[4]) << 24 | header[5] << 16 | header[6] << 8 | header[7]);
        if (TIFFReadEXIFDirectory(tiff, first)) {
            oracle.found = true;
            // The IFD0 texts must be taken before the Exif IFD is read below, because that read
            // replaces the directory's values.
            oracle.make = anonymousText(tiff, 271, oracle.hasMake);
            oracle.model = anonymousText(tiff, 272, oracle.hasModel);
            oracle.dateTime = anonymousText(tiff, 306, oracle.hasDateTime);
            uint32_t count = 0;
            uint32_t* exifIfd = nullptr;
            if (TIFFGetField(tiff, 34665, &count, &exifIfd) && exifIfd && TIFFReadEXIFDirectory(tiff, exifIfd[0])) {
                float exposure;
                oracle.hasExposure = TIFFGetField(tiff, EXIFTAG_EXPOSURETIME, &exposure);
                oracle.exposure = exposure;
                // ISO is a list of 16-bit values. An empty list counts as absent, and otherwise
                // the first entry is used.
                uint16_t isoCount = 0;
                uint16_t* iso = nullptr;
                oracle.hasIso = TIFFGetField(tiff, EXIFTAG_ISOSPEEDRATINGS, &isoCount, &iso) && isoCount > 0;
                if (oracle.hasIso) oracle.iso = iso[0];
                char* original = nullptr;
                if (TIFFGetField(tiff, EXIFTAG_DATETIMEORIGINAL, &original) && original) oracle.dateTimeOriginal = original;
            }
        }
        TIFFClose(tiff);
    }
    std::filesystem::remove(path);
    return oracle;
}

// An exception counts as a failed analysis, so the tests see false in both cases. The view is
// declared before the handler that holds its address and is therefore destroyed after it.
template <class Handler>
bool analyzeWith(const std::vector<uint8_t>& bytes, FileInfo& info) {
    FileInfTest::MemoryDataView view(bytes, 512, 65536, false);
    auto handler = Handler::create(&view, bytes.size(), &info);
    try {
        return handler->analyze();
    } catch (...) {
        return false;
    }
}

TEST(TiffJpegCorpus, CameraJpegsReportTheirExif) {
    KX_SKIP_WITHOUT_CORPUS();
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpusFile(""))) {
        if (entry.path().extension() != ".jpg") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = readFile(entry.path());
        FileInfo info;
        ASSERT_TRUE(analyzeWith<FileTypeJPEG>(bytes, info));
        const ExifOracle oracle = readWithLibtiff(bytes);
        // The handler must accept the JPEG in any case; only the comparison is left out when
        // libtiff finds no Exif.
        if (!oracle.found) continue;
        ++compared;
        EXPECT_TRUE(info.getFileType() == ftExifJPEG || info.getFileType() == ftMPO);
        EXPECT_EQ(info.isPresent(fieDeviceBrand), oracle.hasMake);
        if (oracle.hasMake) {
            EXPECT_EQ(info.getDeviceBrand(), trimmed(oracle.make));
        }
        if (oracle.hasModel) {
            EXPECT_EQ(info.getDeviceModel(), trimmed(oracle.model));
        }
        // IFD0's DateTime is met first; without it DateTimeOriginal counts.
        if (oracle.hasDateTime) {
            EXPECT_EQ(info.getTimeStamp(), oracle.dateTime);
        } else if (!oracle.dateTimeOriginal.empty()) {
            EXPECT_EQ(info.getTimeStamp(), oracle.dateTimeOriginal);
        }
        if (oracle.hasExposure) {
            ASSERT_TRUE(info.isPresent(fieExposureTime));
            const ExposureTime& time = info.getExposureTime();
            ASSERT_NE(time.denominator, 0u);
            // libtiff returns a float, so the tolerance is relative: for 1/250 it is 0.00000004.
            EXPECT_NEAR(double(time.numerator) / double(time.denominator), oracle.exposure, oracle.exposure * 1e-5);
        }
        EXPECT_EQ(info.isPresent(fieISOSpeedRatings), oracle.hasIso);
        if (oracle.hasIso) {
            EXPECT_EQ(info.getISOSpeedRatings(), oracle.iso);
        }
    }
    // Guards against a run that passes because nearly all files were skipped above.
    EXPECT_GE(compared, 30);
}

// Exposure times keep the fraction as stored, 10/1250 and not 1/125. The device name does not
// repeat the brand when the model already starts with it, as in the first row. Empty text stands
// for a missing ISO value.
TEST(TiffJpegCorpus, MakerJpegsNameTheirCamera) {
    KX_SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* file;
        const char* deviceName;
        const char* exposure;
        const char* iso;
    } cases[] = {
        {"Canon.jpg", "Canon EOS DIGITAL REBEL", "4/1", "100"},
        {"Nikon.jpg", "NIKON E775", "10/2134", "100"},
        {"NikonD2Hs.jpg", "NIKON D2Hs", "10/1250", "800"},
        {"Olympus2.jpg", "OLYMPUS IMAGING CORP. u760,S760", "1/250", "80"},
        {"Panasonic.jpg", "Panasonic DMC-FZ3", "10/4000", "80"},
        {"Pentax.jpg", "PENTAX K10D", "1/100", "100"},
        {"Sony.jpg", "SONY DSC-F828", "10/2500", "64"},
        {"FujiFilm.jpg", "FUJIFILM FinePix2400Zoom", "1/64", "100"},
        {"Kodak.jpg", "EASTMAN KODAK COMPANY KODAK DX4900 ZOOM DIGITAL CAMERA", "1/180", ""},
        {"Minolta.jpg", "Minolta Co., Ltd. DiMAGE 7i", "1/180", "100"},
    };
    for (const Case& c : cases) {
        FileInfo info;
        ASSERT_TRUE(analyzeWith<FileTypeJPEG>(readFile(corpusFile(c.file)), info)) << c.file;
        EXPECT_EQ(info.getFileType(), uint32_t(ftExifJPEG)) << c.file;
        EXPECT_EQ(info.getElementText(fieDeviceName), c.deviceName) << c.file;
        EXPECT_EQ(info.getElementText(fieExposureTime), c.exposure) << c.file;
        EXPECT_EQ(info.getElementText(fieISOSpeedRatings), c.iso) << c.file;
    }
}

// EXPTIME is in microseconds: the DP2 sample stores 100000 (beside SH_DESC=1/10),
// the SD10 sample 24140. Both also hold SH_DESC, which would set the exposure on
// its own: it is renamed here, so that EXPTIME alone gives the value.
TEST(TiffJpegCorpus, X3FExposureTimeIsInMicroseconds) {
    KX_SKIP_WITHOUT_CORPUS();
    const std::u16string shutter = u"SH_DESC";
    // 24140 / 1000000 reduces by 20 to 1207/50000, and 100000 / 1000000 to 1/10.
    const std::pair<const char*, const char*> cases[] = {{"SigmaDP2.x3f", "1/10"}, {"Sigma.x3f", "1207/50000"}};
    for (const auto& [file, exposure] : cases) {
        std::vector<uint8_t> bytes = readFile(corpusFile(file));
        const auto* name = reinterpret_cast<const uint8_t*>(shutter.data());
        // Names are stored as UTF-16, so the search runs over the 14 bytes of the 7 characters.
        auto at = std::search(bytes.begin(), bytes.end(), name, name + 2 * shutter.size());
        // Without a match the write below would go past the end of the buffer.
        ASSERT_NE(at, bytes.end()) << file;
        // Changes the low byte of the seventh character, giving SH_DESX. The name keeps its
        // length, so no offset in the file moves.
        at[2 * 6] = 'X';
        const std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(info->getFileType(), uint32_t(ftX3F)) << file;
        EXPECT_EQ(info->getElementText(fieExposureTime), exposure) << file;
    }
}

// The type, the model and the full buffer length as file size must come out of identification. An
// empty model stands for samples from which none is reported.
TEST(TiffJpegCorpus, RawSamplesAreToldApart) {
    KX_SKIP_WITHOUT_CORPUS();
    struct Case {
        const char* file;
        uint32_t type;
        const char* model;
    } cases[] = {
        {"ExifTool.tif", ftTIFF, "Canon EOS DIGITAL REBEL"},
        {"GeoTiff.tif", ftTIFF, ""},
        {"DNG.dng", ftDNG, "Canon EOS 350D DIGITAL"},
        {"CanonRaw.cr2", ftCR2, "Canon EOS 350D DIGITAL"},
        {"Nikon.nef", ftNEF, "NIKON D70"},
        {"Panasonic.rw2", ftRW2, "DMC-LX3"},
        {"PhaseOne.iiq", ftTIFF, "Credo 40"},
        {"Minolta.mrw", ftMRW, "DiMAGE A2"},
        {"FujiFilm.raf", ftRAF, "FinePix S5Pro"},
        {"Sigma.x3f", ftX3F, "SIGMA SD10"},
        {"SigmaDP2.x3f", ftX3F, "SIGMA DP2"},
        {"Canon.jpg", ftExifJPEG, "Canon EOS DIGITAL REBEL"},
        {"ExifTool.jpg", ftMPO, "FinePix2400Zoom"},
        {"CasioQVCI.jpg", ftJFIFJPEG, ""},
    };
    for (const Case& c : cases) {
        // Through identification: the signatures pick the handler.
        const std::vector<uint8_t> bytes = readFile(corpusFile(c.file));
        const std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(info->getFileType(), c.type) << c.file;
        EXPECT_EQ(info->getDeviceModel(), c.model) << c.file;
        EXPECT_EQ(info->getFileSize(), bytes.size()) << c.file;
    }
    // Files of other formats are not taken for these.
    for (const char* other : {"CanonRaw.crw", "BigTIFF.btf", "PNG.png", "Photoshop.psd"}) {
        FileInfo info;
        EXPECT_FALSE(analyzeWith<FileTypeTIFF>(readFile(corpusFile(other)), info)) << other;
    }
}

}  // namespace
