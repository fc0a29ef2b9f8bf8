// Transfer of camera metadata from TIFF trees into FileInfo, and tag names.
#include <gtest/gtest.h>

#include <cmath>

#include "TiffTestBuilder.h"
#include "TiffTestSupport.h"
#include "fileinf/ExifTagNames.h"
#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

using namespace FileInf;
using namespace TiffTest;

namespace {

// Parses the TIFF and transfers it into a FileInfo of the given type.
FileInfo transfer(Builder& b, uint32_t fileType = ftUnknown) {
    // The parse runs first and the transfer reads from the resulting tree and parser, so the
    // parser has to stay alive until transferExif returns.
    ParsedTiff tiff(b.bytes());
    // A non-fatal check is needed here because the ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_NE(tiff.result, 2);
    FileInfo info;
    // The type has to be set before the transfer, since some tags count only for certain raw
    // formats, as RawSpecificDimensions shows.
    if (fileType != ftUnknown) info.setFileType(fileType);
    // Without a root the record keeps its initial values, so a failed parse shows up in the
    // caller's expectations instead of as a null dereference.
    if (tiff.parser.getRoot()) transferExif(*tiff.parser.getRoot(), tiff.parser, info);
    return info;
}

// IFD0 at 8 with `top`, an Exif IFD at 300 with `exif`.
Builder withExifIfd(std::vector<Tag> top, const std::vector<Tag>& exif) {
    Builder b;
    // The list is taken by value, so the pointer can be appended without changing the caller's
    // tags. Its 300 must match the offset at which the second directory is written below.
    top.push_back(pointer(34665, 300));
    b.header(8).ifd(8, top);
    b.ifd(300, exif);
    return b;
}

// A later directory replaces the size only if its area is strictly larger. Here 160x120 (19,200)
// in the first directory loses to 3000x2000 (6,000,000) in the one chained at 200.
TEST(ExifTransfer, LargestPictureWinsFirstOnTies) {
    Builder b;
    b.header(8);
    // The make is stored without its surrounding blanks and tab. Since the model already contains
    // "Canon", the device name is the model alone.
    b.ifd(8, {ascii(271, "  Canon\t"), ascii(272, "Canon PowerShot A80"), shorts(256, {160}), shorts(257, {120}),
              pointer(34665, 300)},
          200);
    b.ifd(200, {longs(256, {3000}), longs(257, {2000})});
    b.ifd(300, {rational(33437, 28, 10)});
    FileInfo info = transfer(b);
    EXPECT_EQ(info.getDeviceBrand(), "Canon");
    EXPECT_EQ(info.getElementText(fieDeviceName), "Canon PowerShot A80");
    EXPECT_EQ(info.getElementText(fieResolution), "3000x2000");

    // Both areas are 5,000, so the size found first stays.
    Builder ties;
    ties.header(8).ifd(8, {shorts(256, {100}), shorts(257, {50})}, 200);
    ties.ifd(200, {shorts(256, {50}), shorts(257, {100})});
    EXPECT_EQ(transfer(ties).getElementText(fieResolution), "100x50");
}

TEST(ExifTransfer, AreasAreComparedInSixtyFourBits) {
    // 65536 x 65537 wraps to 65536 in 32 bits and would lose to 300 x 300.
    Builder b;
    // The full product is 4,295,032,832, just above 2^32, although each side fits a LONG on its
    // own.
    b.header(8).ifd(8, {longs(256, {300}), longs(257, {300})}, 200);
    b.ifd(200, {longs(256, {65536}), longs(257, {65537})});
    EXPECT_EQ(transfer(b).getElementText(fieResolution), "65536x65537");
}

// The maker note is a fallback for the brand: its make is used only if it has ASCII type and no
// make was found before. A SHORT make leaves the brand absent rather than turning the number into
// text.
TEST(ExifTransfer, MakerNoteMakeCountsOnlyAsAsciiAndOnlyWhenNothingElseDid) {
    struct Case {
        const char* name;
        std::vector<Tag> top;
        Tag noteMake;
        const char* brand;  // nullptr: absent
    } cases[] = {
        {"ASCII make in the note only", {}, ascii(271, "NoteMaker"), "NoteMaker"},
        {"SHORT make in the note", {}, shorts(271, {7}), nullptr},
        {"top-level make wins", {ascii(271, "TopMaker")}, ascii(271, "NoteMaker"), "TopMaker"},
    };
    for (const Case& c : cases) {
        std::vector<Tag> top = c.top;
        top.push_back(shorts(256, {1}));
        // The note is 64 bytes of type 7 (UNDEFINED) at 400, and the directory written at that
        // same offset becomes its content.
        Builder b = withExifIfd(top, {raw(37500, 7, 64, 400)});
        b.ifd(400, {c.noteMake, ascii(306, "2001:02:03 04:05:06"), ascii(36867, "1999:01:01 00:00:00")});
        // The note covers bytes 400 to 463, so a size of 470 keeps its whole declared range inside
        // the file.
        b.reserve(470);
        FileInfo info = transfer(b);
        EXPECT_EQ(info.isPresent(fieDeviceBrand), c.brand != nullptr) << c.name;
        if (c.brand) {
            EXPECT_EQ(info.getDeviceBrand(), c.brand) << c.name;
        }
        // The note's DateTime counts; its DateTimeOriginal never does.
        EXPECT_EQ(info.getTimeStamp(), "2001:02:03 04:05:06") << c.name;
    }
}

// FNumber is used as a plain quotient, 28/10 = 2.8, while ApertureValue is an exponent: sqrt(2)^3
// is about 2.83. An FNumber with a zero denominator yields nothing and still keeps ApertureValue
// from being used.
TEST(ExifTransfer, ApertureRules) {
    struct Case {
        const char* name;
        std::vector<Tag> exif;
        float expected;  // 0: absent
    } cases[] = {
        {"FNumber", {rational(33437, 28, 10)}, 2.8f},
        {"FNumber with zero denominator blocks ApertureValue", {rational(33437, 28, 0), rational(37378, 3, 1)}, 0},
        {"ApertureValue", {rational(37378, 3, 1)}, float(std::pow(std::sqrt(2.0), 3.0))},
        {"ApertureValue with zero denominator", {rational(37378, 3, 0)}, 0},
        {"FNumber of count 0", {raw(33437, 5, 0, 0)}, 0},
    };
    for (const Case& c : cases) {
        Builder b = withExifIfd({shorts(256, {1})}, c.exif);
        FileInfo info = transfer(b);
        // Zero can stand for "absent" in the table because no case expects a real f-number of
        // zero.
        EXPECT_EQ(info.isPresent(fieFNumber), c.expected != 0) << c.name;
        if (c.expected != 0) {
            EXPECT_FLOAT_EQ(info.getFNumber(), c.expected) << c.name;
        }
    }
    // The stored value is about 2.828, and the text form rounds it to one decimal.
    Builder b = withExifIfd({shorts(256, {1})}, {rational(37378, 3, 1)});
    EXPECT_EQ(transfer(b).getElementText(fieFNumber), "2.8");
}

// ExposureTime is kept as the fraction read, neither reduced nor rejected for a zero denominator.
// ShutterSpeedValue is an exponent turned into 1/2^value, so 6 gives 1/64. From 64 upwards the
// power no longer fits 64 bits and the denominator stays at 2^64 - 1. A signed -2 is read as
// 4294967294 and so ends at the same limit.
TEST(ExifTransfer, ExposureRules) {
    struct Case {
        const char* name;
        std::vector<Tag> exif;
        const char* expected;  // nullptr: absent
    } cases[] = {
        {"ExposureTime unreduced", {rational(33434, 10, 2500)}, "10/2500"},
        {"ExposureTime with zero denominator", {rational(33434, 10, 0)}, "10/0"},
        {"ShutterSpeedValue 6", {rational(37377, 6, 1)}, "1/64"},
        {"ShutterSpeedValue 0", {rational(37377, 0, 1)}, nullptr},
        {"ShutterSpeedValue over 0", {rational(37377, 6, 0)}, nullptr},
        {"ShutterSpeedValue 6.906891 (1/120)", {srational(37377, 6906891, 1000000)}, "1/120"},
        {"ShutterSpeedValue beyond 64 bits is clamped", {rational(37377, 0xFFFFFFFF, 1)}, "1/18446744073709551615"},
        {"negative ShutterSpeedValue read as unsigned is clamped", {srational(37377, -2, 1)}, "1/18446744073709551615"},
        {"ShutterSpeedValue 64 is clamped", {rational(37377, 64, 1)}, "1/18446744073709551615"},
        {"ExposureTime wins", {rational(33434, 1, 30), rational(37377, 6, 1)}, "1/30"},
    };
    for (const Case& c : cases) {
        Builder b = withExifIfd({shorts(256, {1})}, c.exif);
        FileInfo info = transfer(b);
        EXPECT_EQ(info.isPresent(fieExposureTime), c.expected != nullptr) << c.name;
        if (c.expected) {
            EXPECT_EQ(info.getElementText(fieExposureTime), c.expected) << c.name;
        }
    }
}

// The first date found in the order DateTime, DateTimeOriginal, DateTimeDigitized is kept. Unlike
// the make, the text keeps its surrounding blanks.
TEST(ExifTransfer, TimeStampOrder) {
    struct Case {
        const char* name;
        std::vector<Tag> top, exif;
        const char* expected;
    } cases[] = {
        {"IFD0 DateTime before the Exif IFD", {ascii(306, "2010:01:01 10:00:00")},
         {ascii(36867, "2009:09:09 09:09:09")}, "2010:01:01 10:00:00"},
        {"DateTimeOriginal", {}, {ascii(36867, "2009:09:09 09:09:09"), ascii(36868, "2008:08:08 08:08:08")},
         "2009:09:09 09:09:09"},
        {"DateTimeDigitized", {}, {ascii(36868, "2008:08:08 08:08:08")}, "2008:08:08 08:08:08"},
        {"stored as read", {ascii(306, " 2010 ")}, {}, " 2010 "},
    };
    for (const Case& c : cases) {
        std::vector<Tag> top = c.top;
        top.push_back(shorts(256, {1}));
        // A case without Exif tags gets one filler entry, so the directory at 300 is not empty.
        Builder b = withExifIfd(top, c.exif.empty() ? std::vector<Tag>{shorts(1, {1})} : c.exif);
        EXPECT_EQ(transfer(b).getTimeStamp(), c.expected) << c.name;
    }
}

// A tag of count 0 has no first value to read, so it must count as absent instead of causing an
// exception or a zero value.
TEST(ExifTransfer, IsoAndCountZeroTagsNeverThrow) {
    Builder b = withExifIfd({raw(271, 2, 0, 0), raw(256, 3, 0, 0), raw(257, 3, 0, 0)},
                            {raw(34855, 3, 0, 0), raw(33434, 5, 0, 0), raw(37377, 10, 0, 0), raw(36867, 2, 0, 0),
                             shorts(1, {1})});
    // The record is declared outside the macro, so that the result assigned inside it can still be
    // examined afterwards.
    FileInfo info;
    EXPECT_NO_THROW(info = transfer(b));
    EXPECT_FALSE(info.isPresent(fieISOSpeedRatings));
    EXPECT_FALSE(info.isPresent(fieExposureTime));
    EXPECT_FALSE(info.isPresent(fieWidth));

    // The same tag with one value is transferred, which ties the absence above to the count of 0.
    Builder iso = withExifIfd({shorts(256, {1})}, {shorts(34855, {400})});
    EXPECT_EQ(transfer(iso).getElementText(fieISOSpeedRatings), "400");
}

// Here the later make wins: the one in the JPEG held by tag 46 overrides the make of the outer
// directory, whereas a maker note's make gives way to it.
TEST(ExifTransfer, EmbeddedExifMakeReplacesTheOuterOne) {
    Builder outer;
    outer.header(8).ifd(8, {ascii(271, "Outer"), raw(46, 7, 200, 100)});
    Builder inner;
    inner.header(8).ifd(8, {ascii(271, "Inner"), ascii(272, "Inner Model")});
    // The literal is split because "\x00E" would be read as one hex escape, E being a hex digit.
    // The explicit length of 12 keeps the embedded zero bytes.
    outer.putBytes(100, std::string("\xFF\xD8\xFF\xE1\x01\x00" "Exif\0\0", 12));
    // The inner TIFF starts right after the 12 header bytes, at 100 + 12. Its offsets count from
    // its own header, so its directory at 8 lies at 120 in the outer file.
    outer.putBytes(112, inner.bytes());
    // Tag 46 declares 200 bytes from 100, so the file has to reach 300.
    outer.reserve(300);
    FileInfo info = transfer(outer);
    EXPECT_EQ(info.getDeviceBrand(), "Inner");
    EXPECT_EQ(info.getDeviceModel(), "Inner Model");
}

// Tags 2 and 3 are width and height only for the RW2 and Leica types; the same tags under ftTIFF
// give no resolution. In the RW2 case the 3000x2000 sensor size prevails over the 160x120 of tags
// 256 and 257.
TEST(ExifTransfer, RawSpecificDimensions) {
    struct Case {
        const char* name;
        uint32_t fileType;
        std::vector<Tag> tags;
        const char* expected;
    } cases[] = {
        {"RW2 sensor size", ftRW2, {shorts(2, {3000}), shorts(3, {2000}), shorts(256, {160}), shorts(257, {120})},
         "3000x2000"},
        {"Leica sensor size", ftLeicaPanasonicRAW, {shorts(2, {300}), shorts(3, {200})}, "300x200"},
        {"tags 2 and 3 mean nothing in a TIFF", ftTIFF, {shorts(2, {3000}), shorts(3, {2000})}, ""},
        {"KDC size tags", ftKDC, {longs(64768, {1200}), longs(64769, {800})}, "1200x800"},
    };
    for (const Case& c : cases) {
        Builder b;
        b.header(8).ifd(8, c.tags);
        EXPECT_EQ(transfer(b, c.fileType).getElementText(fieResolution), c.expected) << c.name;
    }
}

// A tag id has a meaning only together with the tag whose directory contains it: id 1 is
// LatitudeRef under 34853, InteroperabilityIndex under 40965 and unknown at top level (0). A miss
// does not fall back to the general names, so 271 under 34665 is not "Make".
TEST(ExifTagNames, TablesByContainingTag) {
    struct Case {
        uint16_t id, containing;
        const char* name;
    } cases[] = {
        {1, 34853, "GPS/LatitudeRef"},     {30, 34853, "GPS/Differential"},  {0, 34853, "<GPS/UNKNOWN>"},
        {1, 0, "<UNKNOWN>"},               {271, 0, "Make"},                 {50834, 330, "CurrentPreProfileMatrix"},
        {33434, 34665, "EXIF/ExposureTime"}, {42016, 34665, "EXIF/ImageUniqueID"}, {271, 34665, "<EXIF/UNKNOWN>"},
        {1, 40965, "INTEROP/InteroperabilityIndex"}, {2, 40965, "<INTEROP/UNKNOWN>"},
        {34665, 0, "Exif IFD"},            {32932, 0, "Wang Annotation"},
    };
    for (const Case& c : cases) EXPECT_EQ(getTiffTagName(c.id, c.containing), c.name) << c.id << "/" << c.containing;
    EXPECT_EQ(getTiffTypeName(1), "BYTE");
    EXPECT_EQ(getTiffTypeName(13), "IFD");
    // Type numbers 0 and 14 lie just outside the named range and get the placeholder.
    EXPECT_EQ(getTiffTypeName(0), "<UNKNOWN>");
    EXPECT_EQ(getTiffTypeName(14), "<UNKNOWN>");
}

}  // namespace
