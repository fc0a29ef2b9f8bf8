// Invariants of the shipped content-type table and register: the places where
// a transcription slip would silently lose or mislabel finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "MemoryDataView.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentRecognizer.h"
#include "recognition/ContentTypeImpl.h"
#include "recognition/ContentTypeRegister.h"
#include "recognition/ContentTypeTable.h"

using namespace ContentRecognition;

namespace {

// The explicit length keeps zero bytes inside a signature: "\0MRM" read as a C string would come
// out empty.
std::string signatureBytes(const ContentSignature& s) {
    return std::string(reinterpret_cast<const char*>(s.bytes), s.length);
}

// Drops the 17 characters of the common prefix, so ContentRecognizerZOO gives ZOO. The index is a
// register index; using it for table rows relies on both having the same order, which
// HoldsTheTableInRegisterOrder checks.
std::string suffixOf(uint32_t index) {
    return ContentTypeRegister::get().getEntry(index).className.substr(std::string("ContentRecognizer").size());
}

}  // namespace

// Counts and names are gathered over the whole table and compared after the loop, so a changed
// flag shows up as a difference between two sets of names.
TEST(ContentTypeTable, CountsAndFlagsMatchTheTypeFamilies) {
    uint32_t signatures = 0;
    std::set<std::string> checkFirst, tempDisabled;
    for (uint32_t i = 0; i < contentTypeTableSize; ++i) {
        const ContentTypeRecord& r = contentTypeTable[i];
        signatures += countSignatures(r);
        // This set holds class suffixes, while tempDisabled holds display names; new entries in
        // the expected lists must follow suit.
        if (r.checkFirst == 1) checkFirst.insert(suffixOf(i));
        if (r.flags & FlagTempDisable) tempDisabled.insert(r.name);
        // With the one allowed flag masked out, a remaining bit fails the row.
        EXPECT_EQ(r.flags & ~FlagTempDisable, 0u) << i;
        EXPECT_EQ(r.mode, 0u) << i;
        // The table is split in two at this index: the types from here on have signatures but no
        // size of their own, and the checks below tie sizeUnknown and priority 255 to that
        // position. A new type must therefore go into the right part.
        const bool signatureOnly = i >= firstSignatureOnlyType;
        EXPECT_EQ(r.sizeUnknown, signatureOnly ? 1u : 0u) << i;
        // Every sized type must be tried before any pending type at a position.
        EXPECT_EQ(r.priority == 255, signatureOnly) << i;
        EXPECT_LE(r.minSize, r.maxSize) << i;
        for (const ContentTypeProperty& p : r.properties) EXPECT_EQ(p.name, nullptr) << i;
    }
    EXPECT_EQ(signatures, 197u);
    EXPECT_EQ(checkFirst, (std::set<std::string>{
                              "AdvancedAudioCoding", "ArchiverRobertJung", "Bitmap", "ExifJPEG",
                              "GenericJPEG", "GraphicsInterchangeFormat", "JFIFJPEG", "KodakDC2", "MPEG3",
                              "MTS", "OGG", "OlympusORF", "PanasonicRAW", "PhaseOneRawTIF",
                              "PortableExecutable", "QuickTime", "ResourceInterchangeFileFormat",
                              "SinarIA", "TapeArchive", "TaggedImageFileFormat", "ZSoftPCX"}));
    EXPECT_EQ(tempDisabled, (std::set<std::string>{"Advanced Audio Coding",
                                                   "Motion Picture Experts Group Video",
                                                   "Moving Picture Experts Group 3 Audio",
                                                   "MPEG Transport Stream", "QuickTime", "Tape Archive"}));
}

// Tallies the producers of each file type id, so a duplicated id shows as 2 and a forgotten one as
// 0.
TEST(ContentTypeTable, EveryFileTypeIsProducedByExactlyOneType) {
    std::vector<int> producers(ftCount, 0);
    for (uint32_t i = 0; i < contentTypeTableSize; ++i) {
        const ContentTypeRecord& r = contentTypeTable[i];
        const uint32_t n = countFileTypes(r);
        ASSERT_GE(n, 1u) << i;
        for (uint32_t k = 0; k < n; ++k) {
            // Must stop the test on failure, because the id indexes the tally on the next line.
            ASSERT_LT(r.fileTypes[k], ftCount) << i;
            ++producers[r.fileTypes[k]];
        }
        if (i >= firstSignatureOnlyType) {
            // One id each, named like the class, counting up from 135.
            EXPECT_EQ(n, 1u) << i;
            EXPECT_EQ(r.fileTypes[0], 135 + i - firstSignatureOnlyType) << i;
            EXPECT_EQ(FileInf::getFileTypeName(r.fileTypes[0]), suffixOf(i)) << i;
        }
    }
    // Id 0 stands for no known type and must not be claimed by a record; the loop after it starts
    // at 1 for that reason.
    EXPECT_EQ(producers[ftUnknown], 0);
    for (uint32_t id = 1; id < ftCount; ++id) EXPECT_EQ(producers[id], 1) << FileInf::getFileTypeName(id);
}

TEST(ContentTypeTable, SignaturesAreWellFormed) {
    std::vector<std::pair<uint32_t, std::string>> signatureOnly;
    for (uint32_t i = 0; i < contentTypeTableSize; ++i) {
        const ContentTypeRecord& r = contentTypeTable[i];
        const uint32_t n = countSignatures(r);
        EXPECT_GE(n, 1u) << i;
        EXPECT_LE(n, 4u) << i;
        // Runs over all slots, not just the n used ones, so that leftovers in unused slots are
        // caught too.
        for (uint32_t s = 0; s < maxSignatures; ++s) {
            const ContentSignature& sig = r.signatures[s];
            // Bytes past the length are zero, so records compare and print cleanly.
            for (uint32_t b = sig.length; b < maxSignatureLength; ++b) EXPECT_EQ(sig.bytes[b], 0) << i;
            // Together with the byte loop above, this makes an unused slot zero in length and in
            // all its bytes.
            if (s >= n) {
                EXPECT_EQ(sig.length, 0) << i;
            }
        }
        if (i >= firstSignatureOnlyType)
            for (uint32_t s = 0; s < n; ++s)
                signatureOnly.emplace_back(i, signatureBytes(r.signatures[s]));
    }
    // Two pending types matching at one position would end one of them with
    // length 0; the table must never allow it.
    for (const auto& [a, x] : signatureOnly)
        for (const auto& [b, y] : signatureOnly)
            if (a != b) {
                // True when x begins y, equal strings included. The loops visit each pair both
                // ways round, so "AB" against "ABC" is caught when x is the shorter one.
                // Signatures of the same type may share a prefix, and offsets are not considered.
                EXPECT_FALSE(y.compare(0, x.size(), x) == 0) << a << " is a prefix of " << b;
            }
}

TEST(ContentTypeTable, UnusualSignaturesAreTranscribedExactly) {
    struct Case {
        uint32_t index;
        uint32_t signature;
        uint32_t offset;
        // Values with zero bytes need the s suffix, since a plain literal would end at the first
        // zero.
        std::string bytes;
    };
    using namespace std::string_literals;
    // The literal for index 139 is split around DEBR because a hex escape takes in every hex digit
    // after it: unsplit, \x00DEB would be read as one escape.
    const Case cases[] = {
        {16, 0, 0, "FUJIFILMCCD-RAW "},  // trailing blank inside the quotes
        {21, 0, 0, "KodakCommonInfo "},
        {58, 0, 0, "CLASS "},
        {75, 0, 0, ":Base "},
        {26, 0, 0, "G"},
        {26, 1, 4, "G"},
        {48, 0, 257, "ustar"},
        {68, 0, 0, "\x3B\x0D\x0A; Standard AutoCad Color Pale"},  // 32 bytes
        {159, 0, 0, "AutoCAD Slide Library 1.0\r\n\x1A\0\0\0\0"s},
        {171, 0, 0, "V\0i\0s\0i\0o\0D\0o\0c\0u\0m\0e\0n\0t\0"s},  // UTF-16
        {89, 0, 0, "From ???@???"},
        {23, 0, 0, "\0MRM"s},
        {139, 0, 0, "\x00\x01\x40\x00" "DEBR" "\x40\x00\x04\x00\x01\x00\x00\x00"s},
        {10, 1, 0, "MM\0\0\0\x1AHEAPCCDR"s},
    };
    for (const Case& c : cases) {
        const ContentSignature& sig = contentTypeTable[c.index].signatures[c.signature];
        EXPECT_EQ(sig.offset, c.offset) << c.index;
        EXPECT_EQ(signatureBytes(sig), c.bytes) << c.index;
    }
    // Signatures that fill 32 bytes, trailing zeros counted: for index 159, 25 characters of text,
    // 3 control bytes and 4 zeros.
    for (uint32_t i : {68u, 77u, 90u, 124u, 152u, 159u, 169u})
        EXPECT_EQ(contentTypeTable[i].signatures[0].length, 32) << i;
}

// Other tests use one index for both table and register, so the order checked here is what they
// rest on.
TEST(ContentTypeRegister, HoldsTheTableInRegisterOrder) {
    const ContentTypeRegister& reg = ContentTypeRegister::get();
    ASSERT_EQ(reg.getCount(), contentTypeTableSize);
    // Compares addresses: repeated calls must return the same register object.
    EXPECT_EQ(&ContentTypeRegister::get(), &reg);
    // Also by address: an entry must point at the table's own record, not at an equal copy.
    for (uint32_t i = 0; i < reg.getCount(); ++i) EXPECT_EQ(reg.getEntry(i).record, &contentTypeTable[i]);
    // The two places where register order is not alphabetical.
    EXPECT_EQ(reg.getEntry(41).className, "ContentRecognizerRoshalArchive");
    EXPECT_EQ(reg.getEntry(42).className, "ContentRecognizerRealAudio");
    EXPECT_EQ(reg.getEntry(112).className, "ContentRecognizerLWP");
    EXPECT_EQ(reg.getEntry(113).className, "ContentRecognizerLotusFMT");
    EXPECT_EQ(reg.getEntry(0).className, "ContentRecognizerAdobeDirectorCompressedResource");
    EXPECT_EQ(reg.getEntry(176).className, "ContentRecognizerZOO");
    EXPECT_THROW(reg.getEntry(177), std::out_of_range);
}

TEST(ContentTypeRegister, RecognizersCarryTheirTypesFileType) {
    const ContentTypeRegister& reg = ContentTypeRegister::get();
    // Recognizers keep the view they are given.
    RecognitionTest::MemoryDataView view(std::vector<uint8_t>(512), 512);
    for (uint32_t i = 0; i < reg.getCount(); ++i) {
        ContentTypeImpl type(contentTypeTable[i], nullptr);
        std::unique_ptr<ContentRecognizer> recognizer = reg.createRecognizer(i, type, &view);
        ASSERT_NE(recognizer, nullptr) << i;
        // A recognizer can name its file type up front only if its type has exactly one; with
        // several it reports 0 until its content has been examined.
        const uint32_t expected = countFileTypes(contentTypeTable[i]) == 1 ? contentTypeTable[i].fileTypes[0] : 0;
        EXPECT_EQ(recognizer->getFileType(), expected) << i;
    }
    // A signature-only recognizer answers neither question.
    ContentTypeImpl zoo(contentTypeTable[176], nullptr);
    auto recognizer = reg.createRecognizer(176, zoo, &view);
    EXPECT_EQ(recognizer->getFileType(), uint32_t(ftZOO));
    EXPECT_FALSE(recognizer->checkHeader());
    EXPECT_EQ(recognizer->getFileSize(), 0u);
    // Both outputs start with the opposite of the expected answer, so the checks below prove that
    // the calls wrote them. resOK means only that the call worked, not that the header was
    // accepted.
    bool accepted = true;
    uint64_t size = 1;
    EXPECT_EQ(recognizer->checkHeader(accepted), resOK);
    EXPECT_EQ(recognizer->getFileSize(size), resOK);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(size, 0u);
}

TEST(ContentTypeRegister, TypeListHasOneSortedLinePerFileType) {
    const std::vector<std::string> lines = ContentTypeRegister::get().buildTypeList();
    // One line per file type, not per content type: 177 content types yield 264 lines.
    ASSERT_EQ(lines.size(), 264u);
    // Orders by the name before the first semicolon. Comparing whole lines would differ where one
    // name begins another: "AB1;" sorts before "AB;" because '1' precedes ';', yet AB comes before
    // AB1.
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(';')) < b.substr(0, b.find(';'));
    }));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "ExifJPEG;jpg;Image;Exif JPEG;ContentRecognizerExifJPEG;Exif JPEG;512;33554432"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "ZOO;zoo;Archive;ZOO Archive;ContentRecognizerZOO;ZOO Archive;512;32000000"),
              lines.end());
    // Photos of the high-efficiency image format are among QuickTime's types.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test.
        return line.rfind("HEIC;heic;Image;", 0) == 0 && line.find(";QuickTime;") != std::string::npos;
    }));
    // OpenDocument files are among the ZIP archive's types.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("ODT;odt;Document;OpenDocument Text;", 0) == 0 && line.find(";ZIP Archive;") != std::string::npos;
    }));
}

// Both records claim ftPCX, and the one added first must win.
TEST(ContentTypeRegister, TypeListTakesAFileTypeFromItsFirstType) {
    // Register entries refer to records by pointer, so these are static and outlive the register.
    static const ContentTypeRecord first{"First", 100, 0, 0, {sig(0, "A")}, 0, 0, 1, 2, {ftBMP, ftPCX}, {}};
    static const ContentTypeRecord second{"Second", 100, 0, 0, {sig(0, "B")}, 0, 0, 3, 4, {ftPCX}, {}};
    // A register of its own keeps these made-up types out of the shared one that the other tests
    // read.
    ContentTypeRegister reg;
    reg.add(first, nullptr, "ContentRecognizerFirst");
    reg.add(second, nullptr, "ContentRecognizerSecond");
    const std::vector<std::string> lines = reg.buildTypeList();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 4), "BMP;");
    // The tail holds class name, type name, minimum and maximum size. Ending in 1;2 and not 3;4
    // shows that nothing of the second record was mixed in.
    EXPECT_EQ(lines[1].substr(lines[1].find(";ContentRecognizer")), ";ContentRecognizerFirst;First;1;2");
}
