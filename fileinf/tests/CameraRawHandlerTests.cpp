/*
 * Builds small camera raw files in memory (Canon CRW, Sinar, Phase One, Kodak) and checks the type
 * and the fields that identification reports for them. The local builders return plain byte
 * vectors; tables of cases pair these with expected texts and go through expectIdentified, while
 * tests that damage offsets or nest heaps patch the bytes and call identifyBytes themselves. An
 * empty expected text means that the field must read as empty. The last test takes a real Canon
 * file from the corpus and uses exiftool as the reference.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport/ByteBuilder.h"
#include "FileTypeCanonCRW.h"
#include "IdentifyCase.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "testsupport/CiffBuilder.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

using namespace FileInf;
using FileInfTest::expectIdentified;
using FileInfTest::identifyBytes;
using FileInfTest::IdentifyCase;
using TestSupport::Bytes;
using TestSupport::CiffEntry;
using TestSupport::ciffHeap;
using TestSupport::crw;

namespace {

// Takes a std::string so that zero bytes inside the text survive. Callers have to pass the length
// with the literal, otherwise the string would end at its first zero.
std::vector<uint8_t> text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The expected texts follow from steps of 1/32: aperture 128 gives 2^(128/64) = 4.0, exposure 192
// gives 2^(192/32) = 64 and so 1/64, and iso 160 gives 2^(160/32) * 100/32 = 100. The second
// aperture and exposure, at 42 and 44, are tested with the first pair at 0. An exposure of 256
// means 1/256, expected as 1/260 from the first pair but as 1/250 from the second.
std::vector<uint8_t> shotInfo(uint16_t iso, uint16_t aperture, uint16_t exposure, uint16_t aperture2 = 0,
                              uint16_t exposure2 = 0) {
    return Bytes(68).le16(4, iso).le16(8, aperture).le16(10, exposure).le16(42, aperture2).le16(44, exposure2).data;
}

// The borders are inclusive, so a size is last - first + 1: 3143 - 72 + 1 = 3072 and 2063 - 16 + 1
// = 2048. In a sensor 100 wide the last column is 99; a right border of 100 therefore has to leave
// the width empty, while the height 50 - 0 + 1 = 51 is still reported.
std::vector<uint8_t> sensorInfo(uint16_t width, uint16_t height, uint16_t left, uint16_t top, uint16_t right,
                                uint16_t bottom) {
    return Bytes(26).le16(2, width).le16(4, height).le16(10, left).le16(12, top).le16(14, right).le16(16, bottom).data;
}

// Sinar IA: header with the entry count, 16-byte entries, META blocks.
std::vector<uint8_t> sinar(uint32_t entries, const std::vector<std::string>& cameras) {
    Bytes file(12);
    file.text(0, "PWAD").le32(4, entries);
    // The blocks start right behind the entry table, for two entries at 12 + 32 = 44.
    uint32_t block = 12 + 16 * entries;
    for (uint32_t i = 0; i < entries; ++i) {
        // The first entries get a META block each. The remaining ones are named RAW0 and have no
        // data of their own; their offset is just the next free position.
        const bool meta = i < cameras.size();
        file.le32(12 + 16 * i, block).text(12 + 16 * i + 8, meta ? "META" : "RAW0");
        if (meta) {
            // The width is 4000 plus the entry's index, so a test can tell which block was used:
            // 4001 means the second. Writing a zero at offset 95 brings the block to its full 96
            // bytes.
            file.text(block + 20, cameras[i]).le16(block + 84, 4000 + i).le16(block + 86, 3000).u8(block + 95, 0);
            block += 96;
        }
    }
    // Short files are padded to 512 bytes, while a table of 64 entries is already longer and stays
    // as it is.
    return file.size() < 512 ? Bytes(512).raw(0, file.data).data : file.data;
}

// Phase One: header, directory of (tag, type, size, value) entries.
std::vector<uint8_t> phaseOne(bool little, const std::vector<std::pair<uint32_t, uint32_t>>& tags,
                              const std::string& model = "", uint32_t count = 0) {
    Bytes file(512);
    const auto put32 = [&file, little](size_t at, uint32_t v) -> Bytes& { return little ? file.le32(at, v) : file.be32(at, v); };
    // The same four-byte word in both byte orders: big-endian has "Raw" from offset 4,
    // little-endian has it reversed, which moves "waR" to offset 5.
    file.text(0, little ? "IIII" : "MMMM").text(little ? 5 : 4, little ? "waR" : "Raw");
    const uint32_t directory = 64;
    put32(8, directory);
    std::vector<std::pair<uint32_t, uint32_t>> all = tags;
    // The model text sits at a fixed place behind the directory. Entries start at 72 and take 16
    // bytes each, so more than 20 of them would run into it.
    const uint32_t modelAt = 400;
    if (!model.empty()) {
        // The size includes the terminating zero: "P 45+" is stored with size 6.
        all.emplace_back(769, uint32_t(model.size() + 1));
        file.text(modelAt, model);
    }
    // A nonzero count overrides the true number of entries, which lets a test claim 513 entries
    // without writing them.
    put32(directory, count != 0 ? count : uint32_t(all.size()));
    for (size_t i = 0; i < all.size(); ++i) {
        const size_t entry = directory + 8 + 16 * i;
        put32(entry, all[i].first);
        // Tag 769 is the one entry whose last word is an offset to its data. The others hold their
        // four-byte value right there.
        if (all[i].first == 769) {
            put32(entry + 8, all[i].second).le32(entry + 12, 0);
            put32(entry + 12, modelAt);
        } else {
            put32(entry + 8, 4);
            put32(entry + 12, all[i].second);
        }
    }
    return file.data;
}

}  // namespace

TEST(CameraRawHandlers, CanonHeapsFromTable) {
    const std::vector<uint8_t> makeModel = text(std::string("Canon\0Canon EOS D30\0", 20));
    // Nested heaps are built from the inside out. Tags 0x180E and 0x580E differ only in bit
    // 0x4000, which marks data kept in the entry itself. In the last case the later entry has a
    // make but an empty model, so the brand changes to Nikon while the earlier Canon model stays.
    const IdentifyCase cases[] = {
        {"make and model", crw({{0x080A, makeModel}}), ftCRW,
         {{fieDeviceBrand, "Canon"}, {fieDeviceModel, "Canon EOS D30"}, {fieDeviceName, "Canon EOS D30"},
          {fieByteOrder, "LSB"}, {fieEstimatedFileSize, ""}}},
        {"make and model in a nested heap", crw({{0x300A, ciffHeap({{0x2807, ciffHeap({{0x080A, makeModel}})}})}}),
         ftCRW, {{fieDeviceModel, "Canon EOS D30"}}},
        {"shot information", crw({{0x102A, shotInfo(160, 128, 192)}}), ftCRW,
         {{fieISOSpeedRatings, "100"}, {fieFNumber, "4.0"}, {fieExposureTime, "1/64"}}},
        {"exposure reduced by rounding", crw({{0x102A, shotInfo(0, 0, 256)}}), ftCRW,
         {{fieExposureTime, "1/260"}, {fieFNumber, ""}, {fieISOSpeedRatings, ""}}},
        {"second aperture and truncated exposure", crw({{0x102A, shotInfo(0, 0, 0, 64, 256)}}), ftCRW,
         {{fieFNumber, "2.0"}, {fieExposureTime, "1/250"}}},
        {"values too large for their fields", crw({{0x102A, shotInfo(0xFFFF, 0xFFFF, 0xFFFF)}}), ftCRW,
         {{fieExposureTime, ""}, {fieISOSpeedRatings, ""}, {fieFNumber, ""}}},
        {"sensor borders", crw({{0x1031, sensorInfo(3152, 2068, 72, 16, 3143, 2063)}}), ftCRW,
         {{fieWidth, "3072"}, {fieHeight, "2048"}}},
        {"sensor border outside the sensor", crw({{0x1031, sensorInfo(100, 100, 0, 0, 100, 50)}}), ftCRW,
         {{fieWidth, ""}, {fieHeight, "51"}}},
        {"capture time in the entry", crw({{0x580E, {}, 1000000000, 0}}), ftCRW,
         {{fieTimeStamp, "2001:09:09 01:46:40"}}},
        {"capture time in the data", crw({{0x180E, Bytes(4).le32(0, 86400).data}}), ftCRW,
         {{fieTimeStamp, "1970:01:02 00:00:00"}}},
        {"file name", crw({{0x0816, text(std::string("CRW_0001.CRW\0junk", 17))}}), ftCRW,
         {{fieOriginalFileName, "CRW_0001.CRW"}}},
        {"later entries win", crw({{0x080A, makeModel}, {0x080A, text(std::string("Nikon\0\0", 7))}}), ftCRW,
         {{fieDeviceBrand, "Nikon"}, {fieDeviceModel, "Canon EOS D30"}}},
    };
    for (const IdentifyCase& c : cases) expectIdentified(c);
}

TEST(CameraRawHandlers, CanonRejectsATableOffsetPastTheData) {
    std::vector<uint8_t> data = crw({{0x080A, text(std::string("Canon\0X\0", 8))}});
    const uint32_t size = uint32_t(data.size());
    Bytes bytes;
    bytes.data = data;
    // The last four bytes of the file give the table's offset, counted from the heap that starts
    // at 26. Even size - 4 therefore points past the end. 0xFFFFFFFF covers wrapping: added to 26
    // in 32 bits it would become 25 and look valid.
    for (uint32_t table : {size - 4, size, 0xFFFFFFFFu}) {
        bytes.le32(size - 4, table);
        std::unique_ptr<FileInfo> info = identifyBytes(bytes.data);
        EXPECT_EQ(info->getFileType(), ftUnknown) << table;
        EXPECT_FALSE(info->isPresent(fieDeviceBrand));
    }
}

TEST(CameraRawHandlers, CanonHeapsReferringToThemselvesEnd) {
    // A sub-heap entry covering its whole parent (offset 0, the parent's
    // length) would recurse for ever; so would many entries sharing one
    // nested heap, without a bound on the work.
    Bytes loop;
    loop.data = crw({{0x300A, {}}, {0x080A, text(std::string("Canon\0Loop\0", 11))}});
    const uint32_t heapLength = uint32_t(loop.size() - 26);
    // Counted back from the heap's end: 4 bytes of table offset, two entries of 10 bytes, and the
    // 2-byte entry count in front of them.
    const uint32_t table = heapLength - 4 - 2 - 20;
    // Patches the first entry, the sub-heap: behind the count and its 2-byte tag comes the length,
    // then 4 bytes later the offset.
    loop.le32(26 + table + 2 + 2, heapLength).le32(26 + table + 2 + 6, 0);
    std::unique_ptr<FileInfo> info = identifyBytes(loop.data);
    EXPECT_EQ(info->getFileType(), ftCRW);
    // The model is in the second entry of the same heap, so cutting the loop must not drop the
    // entries after it.
    EXPECT_EQ(info->getElementText(fieDeviceModel), "Loop");

    std::vector<uint8_t> heap = ciffHeap({{0x080A, text(std::string("Canon\0Deep\0", 11))}});
    // Eight entries on each of 20 levels lead to the same inner heap, which makes 8^20 = 2^60
    // paths through a small file. A walk without a bound would not finish.
    for (int level = 0; level < 20; ++level) {
        std::vector<CiffEntry> shared{{0x300A, heap}};
        for (int i = 1; i < 8; ++i) shared.push_back({0x300A, {}, 0, 0, true});
        heap = ciffHeap(shared);
    }
    Bytes wide;
    wide.data = crw({{0x300A, heap}});
    info = identifyBytes(wide.data);
    EXPECT_EQ(info->getFileType(), ftCRW);
    // The make text lies deeper than the walk goes.
    EXPECT_EQ(info->getElementText(fieDeviceModel), "");
}

TEST(CameraRawHandlers, OtherRawsFromTable) {
    // The rows also fix limits and precedence. Sinar accepts 64 entries and rejects 65. Its text
    // is split at the blank into brand and model, and without one it is all model. For Phase One
    // the model text wins over camera code 4128, which alone gives H20, and an unknown code leaves
    // even the brand empty. The two signature cases overwrite a valid file's marker, so nothing
    // else can cause the rejection.
    const IdentifyCase cases[] = {
        {"Kodak CommonInfo", Bytes(512).text(0, "KodakCommonInfo ").le16(88, 3000).le16(90, 2000).data,
         ftKodakCommonInfoRAW,
         {{fieResolution, "3000x2000"}, {fieBitsPerPixel, "24"}, {fieDeviceBrand, "Kodak"}, {fieByteOrder, "LSB"}}},
        {"Sinar with brand and model", sinar(2, {"Sinar eMotion"}), ftIA,
         {{fieDeviceBrand, "Sinar"}, {fieDeviceModel, "eMotion"}, {fieResolution, "4000x3000"}, {fieBitsPerPixel, "24"}}},
        {"Sinar with a later META block", sinar(2, {"Sinar eMotion", "Sinar Hy6"}), ftIA,
         {{fieDeviceModel, "Hy6"}, {fieWidth, "4001"}}},
        {"Sinar text without a space", sinar(1, {"eMotion75"}), ftIA,
         {{fieDeviceBrand, ""}, {fieDeviceModel, "eMotion75"}}},
        {"Sinar without entries", sinar(0, {}), ftIA,
         {{fieByteOrder, "LSB"}, {fieDeviceModel, ""}, {fieWidth, ""}, {fieBitsPerPixel, ""}}},
        {"Sinar with 64 entries", sinar(64, {}), ftIA, {}},
        {"Sinar with 65 entries", sinar(65, {}), ftUnknown, {}},
        {"Phase One, little-endian, model text", phaseOne(true, {{268, 7320}, {269, 5484}, {265, 4128}}, "P 45+"),
         ftPhaseOneRawTIF,
         {{fieDeviceBrand, "Phase One"}, {fieDeviceModel, "P 45+"}, {fieResolution, "7320x5484"}, {fieByteOrder, "LSB"},
          {fieBitsPerPixel, "24"}}},
        {"Phase One, big-endian, camera code", phaseOne(false, {{265, 4128}}), ftPhaseOneRawTIF,
         {{fieDeviceBrand, "Phase One"}, {fieDeviceModel, "H20"}, {fieByteOrder, "MSB"}}},
        {"Phase One, unknown camera code", phaseOne(true, {{265, 1}}), ftPhaseOneRawTIF,
         {{fieDeviceBrand, ""}, {fieDeviceModel, ""}}},
        {"Phase One MMMM without Raw", Bytes().raw(0, phaseOne(false, {})).text(4, "Rax").data, ftUnknown, {}},
        {"Phase One IIII without waR", Bytes().raw(0, phaseOne(true, {})).text(5, "wAR").data, ftUnknown, {}},
        {"Phase One with 513 entries", phaseOne(true, {}, "", 513), ftUnknown, {}},
    };
    for (const IdentifyCase& c : cases) expectIdentified(c);
}

TEST(CameraRawHandlers, CorpusCanonRawAgainstExiftool) {
    const std::string path = std::string(KX_CORPUS_DIR) + "/format-samples/CanonRaw.crw";
    const std::vector<uint8_t> bytes = TestSupport::readFileBytes(path);
    // An unreadable file and an empty one are treated alike, as absent.
    if (bytes.empty()) GTEST_SKIP() << "corpus file CanonRaw.crw missing";
    std::unique_ptr<FileInfo> info = identifyBytes(bytes);
    EXPECT_EQ(info->getFileType(), ftCRW);
    // Placed after the type check, so that recognising the file is tested even on a machine
    // without exiftool.
    if (!TestSupport::hasTool("exiftool")) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl)";
    EXPECT_EQ(info->getElementText(fieDeviceBrand), TestSupport::exiftoolTag(path, "Make"));
    EXPECT_EQ(info->getElementText(fieDeviceModel), TestSupport::exiftoolTag(path, "Model"));
    EXPECT_EQ(info->getElementText(fieTimeStamp), TestSupport::exiftoolTag(path, "DateTimeOriginal"));
    EXPECT_EQ(info->getElementText(fieResolution), TestSupport::exiftoolTag(path, "ImageWidth") + "x" +
                                                       TestSupport::exiftoolTag(path, "ImageHeight"));
}
