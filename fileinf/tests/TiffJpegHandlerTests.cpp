// The JPEG-family and TIFF-based file-type handlers over hand-built files.
#include <gtest/gtest.h>

#include "FileTypeFoveonX3F.h"
#include "FileTypeFujiRAF.h"
#include "FileTypeJPEG.h"
#include "FileTypeMinoltaMRW.h"
#include "FileTypeNikonNDF.h"
#include "FileTypeTIFF.h"
#include "JpegTestBuilder.h"
#include "TiffTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

using namespace FileInf;
using namespace TiffTest;
using JpegTest::Stream;

namespace {

// Runs a handler over the bytes; `accepted` is false when it returned false
// or threw, as identification would see it.
template <class Handler>
struct Analyzed {
    // The handler runs inside the constructor and is destroyed with it, so tests read the outcome
    // from info and the two flags. The JPEG tests pass a blockSize of 1 because their streams are
    // a few bytes or an uneven length.
    explicit Analyzed(const std::vector<uint8_t>& bytes, uint32_t blockSize = 512)
        : view(bytes, blockSize, 65536, false) {
        // The handler gets pointers to view and info, so both are members and are constructed
        // before this body runs. The defaults of accepted and threw are also applied by then and
        // cannot overwrite what is set below.
        auto handler = Handler::create(&view, bytes.size(), &info);
        try {
            accepted = handler->analyze();
        } catch (...) {
            // A throwing analyze() counts as a rejection. threw keeps it apart from a plain false
            // for the tests that expect an exception.
            accepted = false;
            threw = true;
        }
    }
    FileInfTest::MemoryDataView view;
    FileInfo info;
    bool accepted = false;
    bool threw = false;
};

// A little-endian TIFF block with camera metadata.
std::vector<uint8_t> cameraTiff(const std::string& make, const std::string& model, bool little = true) {
    // The main IFD follows the 8-byte header and its table takes 2 + 4 * 12 + 4 = 54 bytes, ending
    // at 62. The Exif IFD that tag 34665 points to sits clear of it at 200.
    Builder b(little);
    b.header(8).ifd(8, {ascii(271, make), ascii(272, model), ascii(306, "2011:11:11 11:11:11"), pointer(34665, 200)});
    // Exposure time 1/125, F-number 56/10 and ISO 200; the JPEG test expects them back as "1/125",
    // "5.6" and "200".
    b.ifd(200, {rational(33434, 1, 125), rational(33437, 56, 10), shorts(34855, {200})});
    return b.bytes();
}

TEST(FileTypeJPEG, SmallestStream) {
    // SOI directly followed by EOI: the walk ends after byte 4, which becomes the estimated size.
    Analyzed<FileTypeJPEG> h(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}, 1);
    ASSERT_TRUE(h.accepted);
    EXPECT_EQ(h.info.getFileType(), uint32_t(ftGenericJPEG));
    EXPECT_EQ(h.info.getElementText(fieEstimatedFileSize), "4");
    EXPECT_EQ(h.info.getElementText(fieByteOrder), "MSB");
    // Without a frame header there is no source for the dimensions, so the element must be absent
    // rather than zero.
    EXPECT_FALSE(h.info.isPresent(fieWidth));
}

TEST(FileTypeJPEG, TypesAndMetadata) {
    // A null estimated stands for the full stream length. The two streams cut before their EOI
    // expect "0" instead, yet are still accepted. An Exif block that cannot be parsed lowers the
    // type to JFIF or generic JPEG but does not reject the file.
    struct Case {
        const char* name;
        Stream stream;
        bool accepted;
        uint32_t type;
        const char* brand;  // nullptr: absent
        const char* estimated;
    } cases[] = {
        {"Exif", Stream().soi().exif(cameraTiff("Canon", "Canon EOS 5D")).sof(0xC0, 8, 480, 640, 3).scan({1}).eoi(),
         true, ftExifJPEG, "Canon", nullptr},
        {"unparsable Exif with JFIF", Stream().soi().jfif().exif({1, 2, 3, 4, 5, 6, 7, 8}).eoi(), true, ftJFIFJPEG,
         nullptr, nullptr},
        {"unparsable Exif alone", Stream().soi().exif({1, 2, 3, 4, 5, 6, 7, 8}).eoi(), true, ftGenericJPEG, nullptr,
         nullptr},
        {"Exif then MPF", Stream().soi().exif(cameraTiff("FUJIFILM", "FinePix REAL 3D W3")).mpf().eoi(), true, ftMPO,
         "FUJIFILM", nullptr},
        {"cut short", Stream().soi().jfif().sof(0xC0, 8, 480, 640, 3).scan({1, 2, 3}), true, ftJFIFJPEG, nullptr, "0"},
        {"cut in a segment's length", Stream().soi().raw(std::vector<uint8_t>{0xFF, 0xC4}), true, ftGenericJPEG, nullptr,
         "0"},
    };
    for (const Case& c : cases) {
        Analyzed<FileTypeJPEG> h(c.stream.bytes, 1);
        ASSERT_EQ(h.accepted, c.accepted) << c.name;
        if (!c.accepted) continue;
        EXPECT_EQ(h.info.getFileType(), c.type) << c.name;
        // Presence is compared first, so a brand element that is set when none is expected fails
        // here even if its text is empty.
        EXPECT_EQ(h.info.isPresent(fieDeviceBrand), c.brand != nullptr) << c.name;
        if (c.brand) {
            EXPECT_EQ(h.info.getDeviceBrand(), c.brand) << c.name;
        }
        const std::string estimated = c.estimated ? c.estimated : std::to_string(c.stream.bytes.size());
        EXPECT_EQ(h.info.getElementText(fieEstimatedFileSize), estimated) << c.name;
    }

    // Case 0 is analyzed again for its details. sof() takes the height before the width, so 480,
    // 640 reads as "640x480", and 8 bits times 3 components gives 24 bits per pixel.
    Analyzed<FileTypeJPEG> exif(cases[0].stream.bytes, 1);
    EXPECT_EQ(exif.info.getElementText(fieResolution), "640x480");
    EXPECT_EQ(exif.info.getElementText(fieBitsPerPixel), "24");
    // The model already starts with the make, so the name is not "Canon Canon EOS 5D". The RAF and
    // NDF tests cover the other case, where the make is put in front.
    EXPECT_EQ(exif.info.getElementText(fieDeviceName), "Canon EOS 5D");
    EXPECT_EQ(exif.info.getElementText(fieExposureTime), "1/125");
    EXPECT_EQ(exif.info.getElementText(fieFNumber), "5.6");
    EXPECT_EQ(exif.info.getElementText(fieISOSpeedRatings), "200");
    EXPECT_EQ(exif.info.getTimeStamp(), "2011:11:11 11:11:11");
}

TEST(FileTypeJPEG, CountZeroTagDoesNotRejectThePhoto) {
    Builder tiff;
    // The arguments of raw() are tag, type, count and value, so width and height are present here
    // with no elements at all.
    tiff.header(8).ifd(8, {ascii(271, "Canon"), raw(256, 3, 0, 0), raw(257, 4, 0, 0), pointer(34665, 200)});
    // The same for F-number, ISO and exposure time. Reading a first element of any of these must
    // not fail the whole Exif block.
    tiff.ifd(200, {raw(33437, 5, 0, 0), raw(34855, 3, 0, 0), raw(33434, 5, 0, 0)});
    Analyzed<FileTypeJPEG> h(Stream().soi().exif(tiff.bytes()).eoi().bytes, 1);
    ASSERT_TRUE(h.accepted);
    // The type shows that the Exif block was still taken as parsed; a failed one would have given
    // ftGenericJPEG, as in the table above.
    EXPECT_EQ(h.info.getFileType(), uint32_t(ftExifJPEG));
    EXPECT_EQ(h.info.getDeviceBrand(), "Canon");
}

// "FUJIFILMCCD-RAW " header with the JPEG at jpegAt and the directory at 0x100.
std::vector<uint8_t> raf(uint32_t entries, const std::vector<uint8_t>& jpeg, bool withDimensions = true) {
    Builder b(false);
    // These 28 characters end well before the offsets stored at 84 and 92.
    b.putBytes(0, std::string("FUJIFILMCCD-RAW 0201FF383501"));
    const uint32_t jpegAt = 0x400;
    b.put32(84, jpegAt);
    b.put32(92, 0x100);
    // The count is written as given, while at most two entries follow. With 513 it is therefore
    // the number itself that gets tested, not 513 real entries.
    b.put32(0x100, entries);
    size_t at = 0x104;
    if (withDimensions && entries > 0) {
        // An entry is a 16-bit tag, a 16-bit data length and the data. This one takes 6 bytes,
        // from 0x104 to 0x10A, and makes the reader step over an entry by its length.
        b.put16(at, 0x100); b.put16(at + 2, 2); b.put16(at + 4, 7);  // another tag first
        at += 6;
        // Tag 0x121 holds the height and then the width, so 2000, 3000 must come out as
        // "3000x2000".
        b.put16(at, 0x121); b.put16(at + 2, 4); b.put16(at + 4, 2000); b.put16(at + 6, 3000);
    }
    b.putBytes(jpegAt, jpeg);
    return b.bytes();
}

TEST(FileTypeFujiRAF, HeaderDirectoryAndEmbeddedJpeg) {
    const std::vector<uint8_t> exifJpeg = Stream().soi().exif(cameraTiff("FUJIFILM", "FinePix S5Pro", false)).eoi().bytes;
    // An embedded JPEG without Exif is fine, but one whose Exif payload is no TIFF rejects the
    // RAF, unlike the plain JPEG handler, which falls back to a generic type. An empty resolution
    // means that the directory gave no dimensions.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        const char* resolution;
    } cases[] = {
        {"two entries", raf(2, exifJpeg), true, "3000x2000"},
        {"no entries", raf(0, exifJpeg), true, ""},
        {"513 entries", raf(513, exifJpeg), false, ""},
        {"JPEG without Exif", raf(2, Stream::minimal().bytes), true, "3000x2000"},
        {"Exif that is no TIFF", raf(2, Stream().soi().exif({9, 9, 9, 9, 9, 9, 9, 9}).eoi().bytes), false, ""},
        {"no JPEG", raf(2, {0x12, 0x34}), false, ""},
    };
    for (const Case& c : cases) {
        Analyzed<FileTypeFujiRAF> h(c.bytes);
        ASSERT_EQ(h.accepted, c.accepted) << c.name;
        if (!c.accepted) continue;
        EXPECT_EQ(h.info.getFileType(), uint32_t(ftRAF)) << c.name;
        EXPECT_EQ(h.info.getElementText(fieResolution), c.resolution) << c.name;
        // The embedded JPEG has an EOI, but its end says nothing about the size of the RAF around
        // it.
        EXPECT_FALSE(h.info.isPresent(fieEstimatedFileSize)) << c.name;
    }
    Analyzed<FileTypeFujiRAF> h(raf(2, exifJpeg));
    EXPECT_EQ(h.info.getElementText(fieDeviceName), "FUJIFILM FinePix S5Pro");
    EXPECT_EQ(h.info.getElementText(fieByteOrder), "MSB");
}

TEST(FileTypeNikonNDF, ExifThenTheJpegWalk) {
    // No soi() here, so the stream starts with the two marker bytes of the APP1 segment.
    Stream app1;
    app1.exif(cameraTiff("NIKON", "E5700"));
    std::vector<uint8_t> bytes{'N', 'D', 'F', 0};
    // NDF has its 4-byte signature where the marker would be. Dropping the marker puts the segment
    // length at 4 and the "Exif" text at 6.
    bytes.insert(bytes.end(), app1.bytes.begin() + 2, app1.bytes.end());  // length and payload of the APP1
    // The remaining segments follow without an SOI of their own, so the JPEG walk has to start in
    // the middle of a stream.
    const std::vector<uint8_t> rest = Stream().sof(0xC0, 8, 1920, 2560, 3).scan({1, 2}).eoi().bytes;
    bytes.insert(bytes.end(), rest.begin(), rest.end());

    Analyzed<FileTypeNikonNDF> h(bytes);
    ASSERT_TRUE(h.accepted);
    EXPECT_EQ(h.info.getFileType(), uint32_t(ftNDF));
    EXPECT_EQ(h.info.getElementText(fieResolution), "2560x1920");
    EXPECT_EQ(h.info.getElementText(fieDeviceName), "NIKON E5700");
    EXPECT_FALSE(h.info.isPresent(fieEstimatedFileSize));

    std::vector<uint8_t> notExif = bytes;
    // Byte 6 is the 'E' of "Exif"; changing its case alone must be enough to reject the file.
    notExif[6] = 'e';
    EXPECT_FALSE(Analyzed<FileTypeNikonNDF>(notExif).accepted);
}

TEST(FileTypeTIFF, AcceptsWhatTheAnalyzerCanSize) {
    // One strip at 0x200 with 0x100 bytes ends at 0x300, which is the expected size of 768. The
    // IFD lies before the strip and does not raise it.
    Builder big(false);
    big.header(8).ifd(8, {ascii(271, "Kodak Co"), ascii(272, "Model"), longs(273, {0x200}), longs(279, {0x100}),
                          shorts(256, {16}), shorts(257, {16})});
    big.reserve(0x300);
    Analyzed<FileTypeTIFF> h(big.bytes());
    ASSERT_TRUE(h.accepted);
    EXPECT_EQ(h.info.getFileType(), uint32_t(ftTIFF));
    EXPECT_EQ(h.info.getElementText(fieByteOrder), "MSB");
    EXPECT_EQ(h.info.getElementText(fieEstimatedFileSize), "768");
    EXPECT_EQ(h.info.getElementText(fieResolution), "16x16");
    EXPECT_EQ(h.info.getDeviceBrand(), "Kodak Co");

    // A SONY make with a second IFD linked at 0x100, neither of them with strips or tiles, must be
    // turned down.
    Builder srf;
    srf.header(8).ifd(8, {ascii(271, "SONY")}, 0x100);
    srf.ifd(0x100, {shorts(1, {1})});
    EXPECT_FALSE(Analyzed<FileTypeTIFF>(srf.bytes()).accepted);

    // The header points to an IFD at 8, exactly where the data ends.
    EXPECT_FALSE(Analyzed<FileTypeTIFF>(std::vector<uint8_t>{'I', 'I', '*', 0, 8, 0, 0, 0}).accepted);
}

std::vector<uint8_t> mrw(size_t tiffAt) {
    // tiffAt must be at least 4, or the resize below would cut into this signature.
    std::vector<uint8_t> bytes{0x00, 'M', 'R', 'M'};
    bytes.resize(tiffAt, 0);
    const std::vector<uint8_t> tiff = cameraTiff("Minolta Co., Ltd.", "DiMAGE A1", false);
    bytes.insert(bytes.end(), tiff.begin(), tiff.end());
    // Pads to two 512-byte blocks; the max keeps a longer TIFF block from being truncated.
    bytes.resize(std::max<size_t>(bytes.size(), 1024), 0);
    return bytes;
}

TEST(FileTypeMinoltaMRW, TiffHeaderWithinTheFirst512Bytes) {
    Analyzed<FileTypeMinoltaMRW> h(mrw(48));
    ASSERT_TRUE(h.accepted);
    EXPECT_EQ(h.info.getFileType(), uint32_t(ftMRW));
    EXPECT_EQ(h.info.getElementText(fieByteOrder), "MSB");
    EXPECT_EQ(h.info.getDeviceModel(), "DiMAGE A1");
    EXPECT_FALSE(h.info.isPresent(fieEstimatedFileSize));

    // These pin the range of accepted header positions: 507 is the last one and 508 is out,
    // although its four signature bytes would end exactly at 512. 31 is too early. Since 507 is
    // odd, the header needs no alignment.
    EXPECT_TRUE(Analyzed<FileTypeMinoltaMRW>(mrw(507)).accepted);
    EXPECT_FALSE(Analyzed<FileTypeMinoltaMRW>(mrw(508)).accepted);
    EXPECT_FALSE(Analyzed<FileTypeMinoltaMRW>(mrw(31)).accepted);
    Analyzed<FileTypeMinoltaMRW> shortFile(std::vector<uint8_t>{0x00, 'M', 'R', 'M'}, 1);
    EXPECT_FALSE(shortFile.accepted);
    // Four bytes are too few to search, and that ends in an exception, not in a false return.
    EXPECT_TRUE(shortFile.threw);
}

// An X3F file: header, optional Exif JPEG section, property list, directory.
struct X3F {
    // Names and values in the order they are stored; an empty list leaves the PROP section out.
    std::vector<std::pair<std::string, std::string>> properties;
    bool withImage = false;
    // A nonzero value is written as the directory's count without adding records.
    uint32_t entries = 0;  // 0: as many as sections
    size_t directoryAt = 0;  // 0: near the end
    size_t size = 4096;

    // Fixed positions keep the parts apart: image section at 0x100, property list at 0x600,
    // directory 200 bytes before the end (3896 in a 4096-byte file). Longer properties or a bigger
    // preview must still fit between them.
    std::vector<uint8_t> build() const {
        Builder b(true);
        b.putBytes(0, std::string("FOVb"));
        b.put32(28, 2268);
        b.put32(32, 1512);
        b.reserve(232);
        struct Section { uint32_t offset, length; std::string type; };
        std::vector<Section> sections;
        if (withImage) {
            const std::vector<uint8_t> jpeg = Stream().soi().exif(cameraTiff("SIGMA", "SD14")).eoi().bytes;
            // The section starts at 0x100 but its JPEG only at 0x140, so the handler has to look
            // for the picture inside the section.
            b.putBytes(0x120, std::string("garbage before the picture"));
            b.putBytes(0x140, jpeg);
            sections.push_back({0x100, uint32_t(0x40 + jpeg.size()), "IMA2"});
        }
        if (!properties.empty()) {
            const size_t list = 0x600;
            b.put32(list + 8, uint32_t(properties.size()));
            // The list has a 24-byte head with the count at +8, then one 8-byte pair of offsets
            // per property, then the characters.
            const size_t characters = list + 24 + 8 * properties.size();
            std::u16string text;
            for (size_t k = 0; k < properties.size(); ++k) {
                // Offsets count UTF-16 characters from the start of the text, not bytes. For a
                // lone {"ISO", "400"} the name is at 0 and the value at 4, which is byte 0x620 + 8
                // = 0x628.
                b.put32(list + 24 + 8 * k, uint32_t(text.size()));
                // Going through uint8_t keeps a char above 0x7F from being sign-extended.
                for (char c : properties[k].first) text += char16_t(uint8_t(c));
                text += u'\0';
                b.put32(list + 24 + 8 * k + 4, uint32_t(text.size()));
                for (char c : properties[k].second) text += char16_t(uint8_t(c));
                text += u'\0';
            }
            for (size_t i = 0; i < text.size(); ++i) b.put16(characters + 2 * i, text[i]);
            sections.push_back({uint32_t(list), uint32_t(24 + 8 * properties.size() + 2 * text.size()), "PROP"});
        }
        const size_t dir = directoryAt ? directoryAt : size - 200;
        b.putBytes(dir, std::string("SECd"));
        b.put32(dir + 4, 0x00020000);
        b.put32(dir + 8, entries ? entries : uint32_t(sections.size()));
        for (size_t i = 0; i < sections.size(); ++i) {
            // Each record is 12 bytes: offset, length and a four-character type, starting 12 bytes
            // into the directory.
            b.put32(dir + 12 + 12 * i, sections[i].offset);
            b.put32(dir + 16 + 12 * i, sections[i].length);
            b.putBytes(dir + 20 + 12 * i, sections[i].type);
        }
        b.reserve(size);
        return b.bytes();
    }
};

TEST(FileTypeFoveonX3F, PropertiesOnly) {
    // AP_DESC and APERTURE disagree on purpose, and AP_DESC must win. The last two names are
    // unknown and must be skipped, even the one that is longer than the known names.
    X3F file;
    file.properties = {{"CAMMANUF", "SIGMA"}, {"CAMMODEL", "SIGMA SD10"}, {"AP_DESC", "5.6"},
                       {"APERTURE", "8.0"}, {"ISO", "400"}, {"EXPTIME", "2500000"}, {"TIME", "0"},
                       {"A_LONGER_NAME_THAN_ANY_KNOWN_ONE", "x"}, {"OTHER", "y"}};
    Analyzed<FileTypeFoveonX3F> h(file.build());
    ASSERT_TRUE(h.accepted);
    EXPECT_EQ(h.info.getFileType(), uint32_t(ftX3F));
    EXPECT_EQ(h.info.getElementText(fieResolution), "2268x1512");
    EXPECT_EQ(h.info.getElementText(fieDeviceName), "SIGMA SD10");
    EXPECT_EQ(h.info.getElementText(fieFNumber), "5.6");
    EXPECT_EQ(h.info.getElementText(fieISOSpeedRatings), "400");
    // EXPTIME is in microseconds: 2500000/1000000 reduces to 5/2.
    EXPECT_EQ(h.info.getElementText(fieExposureTime), "5/2");
    // TIME counts seconds from 1970, and zero is a valid time, not a missing one.
    EXPECT_EQ(h.info.getTimeStamp(), "1970:01:01 00:00:00");
    // The byte order comes from the Exif preview, which this file lacks.
    EXPECT_FALSE(h.info.isPresent(fieByteOrder));
}

TEST(FileTypeFoveonX3F, ExposureProperties) {
    // The fraction over 1000000 is reduced, so 4000 gives 1/250 and 8 gives 1/125000. Zero stays
    // as 0/1000000, and a value too large is capped at 2147483647. SH_DESC is used when it is a
    // fraction; "30" has no slash and yields nothing.
    struct Case {
        std::vector<std::pair<std::string, std::string>> properties;
        const char* exposure;
    } cases[] = {
        {{{"EXPTIME", "2500000"}}, "5/2"},
        {{{"EXPTIME", "1000000"}}, "1/1"},
        {{{"EXPTIME", "100000"}}, "1/10"},
        {{{"EXPTIME", "4000"}}, "1/250"},
        {{{"EXPTIME", "0"}}, "0/1000000"},
        {{{"EXPTIME", "8"}}, "1/125000"},
        {{{"EXPTIME", "99999999999999"}}, "2147483647/1000000"},
        {{{"SH_DESC", "1/250"}}, "1/250"},
        {{{"SH_DESC", "1/250"}, {"EXPTIME", "4000"}}, "1/250"},
        {{{"SH_DESC", "30"}}, ""},
    };
    for (const auto& c : cases) {
        X3F file;
        file.properties = c.properties;
        Analyzed<FileTypeFoveonX3F> h(file.build());
        ASSERT_TRUE(h.accepted);
        EXPECT_EQ(h.info.getElementText(fieExposureTime), c.exposure) << c.properties[0].second;
    }
}

TEST(FileTypeFoveonX3F, ExifPreviewAndRejections) {
    X3F withImage;
    withImage.withImage = true;
    withImage.properties = {{"AP_DESC", "2.8"}};
    Analyzed<FileTypeFoveonX3F> h(withImage.build());
    ASSERT_TRUE(h.accepted);
    EXPECT_EQ(h.info.getDeviceModel(), "SD14");
    EXPECT_EQ(h.info.getElementText(fieByteOrder), "LSB");
    // AP_DESC replaces the aperture of the Exif preview.
    EXPECT_EQ(h.info.getElementText(fieFNumber), "2.8");

    // The directory is well formed but lies 5632 bytes before the end of the file, which is too
    // far away to be accepted.
    X3F early;
    early.properties = {{"ISO", "100"}};
    early.directoryAt = 0xA00;
    early.size = 8192;
    EXPECT_FALSE(Analyzed<FileTypeFoveonX3F>(early.build()).accepted);

    // No sections exist, so the claimed count of 101 is what must cause the rejection.
    X3F tooMany;
    tooMany.entries = 101;
    EXPECT_FALSE(Analyzed<FileTypeFoveonX3F>(tooMany.build()).accepted);

    X3F hugeCount;
    hugeCount.properties = {{"ISO", "100"}};
    std::vector<uint8_t> bytes = hugeCount.build();
    // Sets the little-endian property count to 0x7FFFFFFF. At 8 bytes each, the offset pairs alone
    // would need almost 16 GiB, which no longer fits in 32 bits.
    bytes[0x600 + 8] = 0xFF; bytes[0x600 + 9] = 0xFF; bytes[0x600 + 10] = 0xFF; bytes[0x600 + 11] = 0x7F;
    Analyzed<FileTypeFoveonX3F> huge(bytes);
    EXPECT_FALSE(huge.accepted);
    EXPECT_TRUE(huge.threw);
}

}  // namespace
