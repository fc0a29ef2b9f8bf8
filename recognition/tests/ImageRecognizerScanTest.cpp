// Image and camera-raw files planted at block offsets between random bytes,
// scanned by the shipped analyzer: each is found where it starts, with its
// own type and exactly its size, also with random bytes right behind it.
// Fixtures come from ImageMagick, icotool and libtiff's tools, made in the
// test's set-up, from the shared corpus and from the forensics samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "PlantedScan.h"
#include "ScanMedium.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"
#include "testsupport/Corpus.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/CiffBuilder.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/ScratchFolder.h"

using namespace ContentRecognition;
using namespace RecognitionTest;

namespace {

using TestSupport::corpusBytes;

}  // namespace

TEST(ImageRecognizerScan, FilesMadeByImageMagickIcotoolAndLibtiff) {
    if (!TestSupport::hasTool("convert") || !TestSupport::hasTool("icotool") || !TestSupport::hasTool("tiffcp"))
        GTEST_SKIP() << "ImageMagick, icotool or tiffcp missing (packages imagemagick, icoutils, libtiff-tools)";
    ScratchFolder folder;
    const std::string make =
        "cd '" + folder.path() + "'"
        " && convert -size 64x48 gradient:red-blue BMP3:x.bmp"
        " && convert -size 101x60 gradient:red-blue BMP3:odd.bmp"
        " && convert -size 64x48 gradient:red-blue x.gif"
        " && convert -seed 3 -size 100x80 plasma:fractal plasma.gif"
        " && convert -size 64x48 gradient:red-blue x.png"
        " && convert -size 64x48 gradient: -colors 200 grey.pcx"
        " && convert -size 64x48 gradient:red-blue -type TrueColor true.pcx"
        " && convert -size 64x48 gradient:red-blue -compress none x.tif"
        " && tiffcp -c lzw x.tif lzw.tif && tiffcp -B -c zip x.tif be.tif"
        " && tiffcp -t -w 16 -l 16 x.tif tiled.tif"
        " && convert -size 64x48 gradient:red-blue x.psd"
        " && convert -size 16x16 xc:red a.png && convert -size 48x32 gradient: b.png"
        " && icotool -c -o x.ico a.png b.png && icotool -c --cursor --hotspot-x=2 --hotspot-y=2 -o x.cur b.png";
    ASSERT_EQ(TestSupport::runCommand(make).status, 0) << "making the fixtures failed";
    const auto file = [&folder](const char* name) { return TestSupport::readFileBytes(folder / name); };
    const Sample samples[] = {
        {"BMP", file("x.bmp"), ftBMP, FileEnd::unproven},
        {"BMP with padded rows", file("odd.bmp"), ftBMP, FileEnd::unproven},
        {"GIF", file("x.gif"), ftGIF, FileEnd::marked},
        {"GIF of noise", file("plasma.gif"), ftGIF, FileEnd::marked},
        {"PNG", file("x.png"), ftPNG, FileEnd::marked},
        {"PCX, 8 bits with palette", file("grey.pcx"), ftPCX, FileEnd::unproven},
        {"PCX, 3 planes", file("true.pcx"), ftPCX, FileEnd::unproven},
        {"TIFF", file("x.tif"), ftTIFF, FileEnd::unproven},
        {"TIFF, LZW", file("lzw.tif"), ftTIFF, FileEnd::unproven},
        {"TIFF, big-endian deflate", file("be.tif"), ftTIFF, FileEnd::unproven},
        {"TIFF, tiled", file("tiled.tif"), ftTIFF, FileEnd::unproven},
        {"Photoshop", file("x.psd"), ftPSD, FileEnd::unproven},
        {"icon", file("x.ico"), ftICO, FileEnd::unproven},
        {"cursor", file("x.cur"), ftCUR, FileEnd::unproven},
    };
    for (const Sample& sample : samples) expectFoundWithItsSize(sample);
}

TEST(ImageRecognizerScan, FormatsWithoutAToolToWriteThem) {
    // Header fields state the size: each file is built to the size it states,
    // with random bytes for its data.
    using TestSupport::Bytes;
    const auto filled = [](size_t size) {
        Bytes b;
        b.data = randomBytes(size, size);
        return b;
    };
    Bytes emf = filled(5000);
    emf.le32(0, 1).le32(4, 88).le32(8, 0).le32(16, 99).text(40, " EMF").le32(48, 5000);
    Bytes wmf = filled(3022);
    wmf.raw(0, {0xD7, 0xCD, 0xC6, 0x9A, 0, 0}).le16(14, 1440).le32(22 + 6, 1500);
    Bytes dc2 = filled(70000);
    dc2.raw(0, {0x01, 0x20, 0x01, 0x00, 0x00, 0x00}).le32(6, 70000).u8(28, 0xFF).u8(29, 0xFF);
    Bytes kodak = filled(800 + 40 * 30);
    kodak.text(0, "KodakCommonInfo ").le16(84, 800).le16(88, 40).le16(90, 30);
    Bytes sinar = filled(9000);
    sinar.text(0, "PWAD").le32(4, 2).le32(8, 12).le32(12, 100).le32(16, 8000).le32(28, 8100).le32(32, 900);
    Bytes phaseOne = filled(4000 + 16 * 20 + 8);
    phaseOne.text(0, "IIII").text(5, "waR").le32(8, 4000).le32(4000, 20);
    const Sample samples[] = {
        {"enhanced metafile", emf.data, ftEMF},       {"placeable metafile", wmf.data, ftWMF},
        {"Kodak DC2", dc2.data, ftDC2},               {"Kodak CommonInfo raw", kodak.data, ftKodakCommonInfoRAW},
        {"Sinar IA", sinar.data, ftIA},               {"Phase One raw", phaseOne.data, ftPhaseOneRawTIF},
    };
    for (const Sample& sample : samples) expectFoundWithItsSize(sample);
}

TEST(ImageRecognizerScan, CorpusAndForensicsSamples) {
    const char* const forensics = "/usr/share/forensics-samples/original-files/pic1/";
    std::vector<Sample> samples = {
        {"PSP.psp", corpusBytes("PSP.psp"), ftPSP},
        {"BMP.bmp", corpusBytes("BMP.bmp"), ftBMP},
        {"GIF.gif", corpusBytes("GIF.gif"), ftGIF},
        {"PNG.png", corpusBytes("PNG.png"), ftPNG},
        {"ICO.ico", corpusBytes("ICO.ico"), ftICO},
    };
    for (const Sample& sample : samples)
        if (sample.bytes.empty()) GTEST_SKIP() << "corpus file missing: " << sample.name;
    const std::vector<uint8_t> debian = TestSupport::readFileBytes(std::string(forensics) + "debian.png");
    const std::vector<uint8_t> logo = TestSupport::readFileBytes(std::string(forensics) + "debian_logo.png");
    if (!debian.empty()) samples.push_back({"debian.png", debian, ftPNG});
    if (!logo.empty()) samples.push_back({"debian_logo.png", logo, ftPNG});
    for (const Sample& sample : samples) expectFoundWithItsSize(sample);
    if (debian.empty() || logo.empty())
        GTEST_SKIP() << "package forensics-samples-files is not installed; corpus samples checked only";
}

TEST(ImageRecognizerScan, CorpusCameraRawsAgainstExiftool) {
    // The scan finds each raw with its type and size; identification of the
    // found range names the camera as exiftool does. Most samples are whole;
    // from some the picture data was cut out, so their headers give the size
    // of the original file, beyond the sample's end.
    enum SizeCheck { exact, stripEnd, beyondSample };
    const struct {
        const char* file;
        uint32_t fileType;
        SizeCheck size;
    } raws[] = {
        {"Nikon.nef", ftNEF, exact},         {"FujiFilm.raf", ftRAF, exact},    {"Sigma.x3f", ftX3F, exact},
        {"SigmaDP2.x3f", ftX3F, exact},      {"DNG.dng", ftDNG, exact},         {"PhaseOne.iiq", ftTIFF, stripEnd},
        {"Panasonic.rw2", ftRW2, beyondSample}, {"Minolta.mrw", ftMRW, beyondSample},
    };
    const bool exiftool = TestSupport::hasTool("exiftool");
    for (const auto& raw : raws) {
        SCOPED_TRACE(raw.file);
        const std::vector<uint8_t> bytes = corpusBytes(raw.file);
        if (bytes.empty()) GTEST_SKIP() << "corpus file missing: " << raw.file;
        const std::string path = std::string(KX_CORPUS_DIR) + "/format-samples/" + raw.file;
        if (raw.size == exact) {
            expectFoundWithItsSize({raw.file, bytes, raw.fileType});
        } else {
            const Found found = scanPlanted(bytes, 4096);
            ASSERT_TRUE(found.present);
            EXPECT_EQ(found.fileType, raw.fileType) << FileInf::getFileTypeName(found.fileType);
            if (raw.size == beyondSample) { EXPECT_GT(found.size, bytes.size()); }
            if (raw.size == stripEnd && exiftool) {
                EXPECT_EQ(found.size, std::stoull(TestSupport::exiftoolTag(path, "IFD0:StripOffsets")) +
                                          std::stoull(TestSupport::exiftoolTag(path, "IFD0:StripByteCounts")));
            }
        }
        if (!exiftool) continue;
        std::unique_ptr<FileInfo> info = FileInf::identifyBuffer(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(info->getElementText(fieDeviceBrand), TestSupport::exiftoolTag(path, "Make"));
        EXPECT_EQ(info->getElementText(fieDeviceModel), TestSupport::exiftoolTag(path, "Model"));
    }
    if (!exiftool) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl); sizes checked only";
}

TEST(ImageRecognizerScan, CanonRawMadeInSetUpAgainstExiftool) {
    // The corpus CRW keeps its make text within the first 1024 bytes, where
    // the recognizer does not take it; this one has raw data first, as
    // cameras write it.
    using TestSupport::CiffEntry;
    const std::string makeModel("Canon\0Canon EOS 10D\0", 20);
    const std::vector<uint8_t> bytes = TestSupport::crw({
        {0x2005, randomBytes(1500, 7)},
        {0x300A, TestSupport::ciffHeap({{0x080A, std::vector<uint8_t>(makeModel.begin(), makeModel.end())},
                                        {0x5029, {}, 0x1000, 0}})},
        {0x2007, randomBytes(700, 8)},
    });
    expectFoundWithItsSize({"CRW", bytes, ftCRW});
    if (!TestSupport::hasTool("exiftool")) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl)";
    ScratchFolder folder;
    const std::string path = folder.write("x.crw", std::string(bytes.begin(), bytes.end()));
    std::unique_ptr<FileInfo> info = FileInf::identifyBuffer(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(info->getFileType(), ftCRW);
    EXPECT_EQ(info->getElementText(fieDeviceBrand), TestSupport::exiftoolTag(path, "Make"));
    EXPECT_EQ(info->getElementText(fieDeviceModel), TestSupport::exiftoolTag(path, "Model"));
}

namespace {

struct HighEfficiencyPhoto {
    const char* what;
    std::string path;
    FileType type;
    std::vector<uint8_t> bytes;
    bool decodedLast;  // its data ends with an H.265 picture
};

// The photo with its item locations (iloc) moved to the end of its index,
// after the properties and references that name its items, as a phone
// writes them; the offsets they hold point past the index and stay true.
std::vector<uint8_t> locationsLast(const std::vector<uint8_t>& photo) {
    const auto be32 = [&photo](size_t at) {
        return uint32_t(photo[at]) << 24 | uint32_t(photo[at + 1]) << 16 | uint32_t(photo[at + 2]) << 8 | photo[at + 3];
    };
    const auto typeAt = [&photo](size_t at) {
        return std::string(photo.begin() + long(at) + 4, photo.begin() + long(at) + 8);
    };
    const size_t meta = be32(0);
    if (meta + 8 > photo.size() || typeAt(meta) != "meta") return {};
    const size_t end = meta + be32(meta);
    std::vector<uint8_t> children, locations;
    for (size_t at = meta + 12; at + 8 <= end && be32(at) >= 8; at += be32(at)) {
        std::vector<uint8_t>& to = typeAt(at) == "iloc" ? locations : children;
        to.insert(to.end(), photo.begin() + long(at), photo.begin() + long(at + be32(at)));
    }
    if (locations.empty() || children.size() + locations.size() != end - meta - 12) return {};
    std::vector<uint8_t> moved(photo.begin(), photo.begin() + long(meta + 12));
    moved.insert(moved.end(), children.begin(), children.end());
    moved.insert(moved.end(), locations.begin(), locations.end());
    moved.insert(moved.end(), photo.begin() + long(end), photo.end());
    return moved;
}

// Photos of the high-efficiency image format (HEIC, AVIF) made by heif-enc,
// ImageMagick and ffmpeg in `folder`, their coded data last: those the tools
// installed could make.
std::vector<HighEfficiencyPhoto> makeHighEfficiencyPhotos(ScratchFolder& folder) {
    TestSupport::JpegOptions options;
    options.width = 128, options.height = 96;
    const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
    const std::string source = folder.write("source.jpg", std::string(jpeg.begin(), jpeg.end()));
    // With a camera's Exif, which heif-enc keeps as an item after the picture.
    const std::string camera = folder / "camera.jpg";
    TestSupport::runCommand("exiftool -q -Make=Kestrel -Model=K1 -o '" + camera + "' '" + source + "'");

    struct Case {
        const char* what;
        std::string command;  // writes the file named by {out}
        const char* name;
        FileType type;
        bool decodedLast;
        bool locationsLast = false;  // moved after the items' other tables
    };
    const Case cases[] = {
        {"HEIC by heif-enc", "heif-enc -q 50 -o '{out}' '" + source + "'", "photo.heic", ftHEIC, true},
        {"HEIC with a thumbnail item", "heif-enc -q 50 -t 32 -o '{out}' '" + source + "'", "thumbnail.heic", ftHEIC,
         true},
        {"HEIC with Exif last", "heif-enc -q 50 -o '{out}' '" + camera + "'", "exif.heic", ftHEIC, false},
        // A grid (its tile an item of its own, the tile's picture last), the
        // item locations last in the index, as phones write them.
        {"HEIC grid, its item locations last", "convert -seed 4 -size 64x48 plasma:fractal 'heic:{out}'",
         "grid.heic", ftHEIC, true, true},
        {"AVIF by heif-enc", "heif-enc -A -q 50 -o '{out}' '" + source + "'", "photo-heif.avif", ftAVIF, false},
        {"AVIF by ffmpeg",
         "ffmpeg -nostdin -loglevel error -i '" + source + "' -frames:v 1 -c:v libaom-av1 -still-picture 1 -y '{out}'",
         "photo-ffmpeg.avif", ftAVIF, false},
    };
    std::vector<HighEfficiencyPhoto> photos;
    for (const Case& c : cases) {
        const std::string out = folder / c.name;
        std::string command = c.command;
        command.replace(command.find("{out}"), 5, out);
        if (TestSupport::runCommand(command + " >/dev/null 2>&1").status != 0) continue;  // the tool or its encoder is missing
        std::vector<uint8_t> bytes = TestSupport::readFileBytes(out);
        if (c.locationsLast) {
            bytes = locationsLast(bytes);
            EXPECT_FALSE(bytes.empty()) << c.what << ": the index holds no item locations to move";
            folder.write(c.name, std::string(bytes.begin(), bytes.end()));
        }
        if (!bytes.empty()) photos.push_back({c.what, out, c.type, std::move(bytes), c.decodedLast});
    }
    return photos;
}

}  // namespace

// Found with their own type, whose extension is the one exiftool gives
// them, never as a movie; their coded data last, only a decode of the last
// item's picture proves their end: an HEIC's (H.265) is decoded, an AVIF's
// is not, nor an Exif item last.
TEST(ImageRecognizerScan, HighEfficiencyPhotosKeepTheirOwnType) {
    if (!TestSupport::hasTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
    ScratchFolder folder;
    const std::vector<HighEfficiencyPhoto> photos = makeHighEfficiencyPhotos(folder);
    if (photos.empty()) GTEST_SKIP() << "neither heif-enc (libheif-examples) nor ffmpeg with libaom could make a photo";
    for (const HighEfficiencyPhoto& photo : photos) {
        SCOPED_TRACE(photo.what);
        const std::string extension = TestSupport::runCommand("exiftool -s3 -FileTypeExtension '" + photo.path + "'").out;
        const Found found = scanPlanted(photo.bytes, 4096);
        ASSERT_TRUE(found.present) << "not offered";
        EXPECT_EQ(found.fileType, uint32_t(photo.type));
        EXPECT_EQ(std::string(FileInf::getFileTypeEntry(found.fileType).extension) + "\n", extension);
        EXPECT_EQ(found.size, photo.bytes.size());
        EXPECT_EQ(found.end == FileEnd::marked, photo.decodedLast);
    }
}

// A high-efficiency photo followed right away by random bytes, zeros or
// another photo, whole or cut inside its media data: one find of its own
// type, whole only intact and decoded (an HEIC ending with its picture),
// holding every byte up to where its media data ends (past any cut). (A cut
// of the last byte or two, which may hold no more than the picture's
// closing bit, cannot be told.) The other photo right after a whole one is
// no part of it (its type atom starts the next file): before, the two were
// one find, sized and typed by the second.
TEST(ImageRecognizerScan, HighEfficiencyPhotosWholeOrCutBeforeOtherBytes) {
    ScratchFolder folder;
    const std::vector<HighEfficiencyPhoto> photos = makeHighEfficiencyPhotos(folder);
    if (photos.size() < 2) GTEST_SKIP() << "heif-enc (libheif-examples) or ffmpeg with libaom could not make two photos";
    const auto be32 = [](const std::vector<uint8_t>& b, size_t at) {
        return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    for (size_t index = 0; index < photos.size(); ++index) {
        const HighEfficiencyPhoto& photo = photos[index];
        const std::vector<uint8_t>& other = photos[(index + 1) % photos.size()].bytes;
        SCOPED_TRACE(photo.what);
        // The media data atom that closes the photo.
        size_t mediaData = 0;
        for (size_t at = 0; at + 8 <= photo.bytes.size(); at += be32(photo.bytes, at)) {
            mediaData = at;
            if (be32(photo.bytes, at) < 8) break;
        }
        ASSERT_EQ(std::string(photo.bytes.begin() + mediaData + 4, photo.bytes.begin() + mediaData + 8), "mdat");
        const size_t dataBegin = mediaData + 8, length = photo.bytes.size() - dataBegin;
        for (const size_t cut : {photo.bytes.size(), dataBegin + 2, dataBegin + length * 35 / 100,
                                 dataBegin + length * 60 / 100, dataBegin + length * 95 / 100, photo.bytes.size() - 8}) {
            for (const char follower : {'r', 'z', 'f'}) {
                SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(photo.bytes.size()) + ", then " +
                             follower);
                std::vector<uint8_t> medium = randomBytes(plantedAt, 1);
                medium.insert(medium.end(), photo.bytes.begin(), photo.bytes.begin() + cut);
                const std::vector<uint8_t> after = follower == 'r'   ? randomBytes(64 * 1024, cut)
                                                   : follower == 'z' ? std::vector<uint8_t>(64 * 1024, 0)
                                                                     : other;
                medium.insert(medium.end(), after.begin(), after.end());
                medium.resize(medium.size() + 64 * 1024);
                MemoryDataView view(medium, plantBlockSize);
                ContentAnalyzerImpl analyzer;
                const ContentAnalysisResult* found = nullptr;
                const std::vector<ContentAnalysisResult> results = scanMedium(analyzer, view);
                for (const ContentAnalysisResult& result : results)
                    if (result.startOffset == plantedAt) found = &result;
                ASSERT_NE(found, nullptr) << "not offered";
                EXPECT_EQ(found->fileType, uint32_t(photo.type)) << FileInf::getFileTypeName(found->fileType);
                EXPECT_EQ(provesEnd(found->end), cut == photo.bytes.size() && photo.decodedLast);
                // Whole, exactly the photo; cut, at least to its media
                // data's end (bytes after it that read as atoms may follow).
                if (cut == photo.bytes.size()) {
                    EXPECT_EQ(found->endOffset - found->startOffset, photo.bytes.size());
                } else {
                    EXPECT_GE(found->endOffset - found->startOffset, photo.bytes.size());
                }
            }
        }
    }
}
