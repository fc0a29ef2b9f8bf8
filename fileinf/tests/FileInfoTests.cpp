/*
 * Checks how a FileInfo record stores values, marks them as present and turns them into text. The
 * tests fill fresh records through the setters and read them back through isPresent,
 * getElementText and the typed getters. Presence is kept apart from the value: an absent element
 * has empty text, while a typed getter returns whatever is stored. Category, Resolution and
 * DeviceName are derived, from the file type, from width and height, and from brand and model. The
 * element ids and names that address all this are checked for a one-to-one match.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

using namespace FileInf;

TEST(FileInfo, NewRecordIsUnknownWithEverythingElseEmpty) {
    FileInfo info;
    EXPECT_EQ(info.getElementText(fieFileType), "Unknown");
    EXPECT_EQ(info.getElementText(fieCategory), "Other");
    // The loop includes fieCount itself, so the first id past the elements must also be absent and
    // empty. File type and category are skipped because a new record already has both.
    for (uint32_t e = 0; e <= fieCount; ++e) {
        if (e == fieFileType || e == fieCategory) continue;
        EXPECT_FALSE(info.isPresent(e)) << getFileInfoElementName(e);
        EXPECT_EQ(info.getElementText(e), "") << getFileInfoElementName(e);
    }
    // Unset numbers hold zero, not leftovers of the allocation.
    EXPECT_EQ(info.getWidth(), 0u);
    EXPECT_EQ(info.getEstimatedFileSize(), 0u);
    EXPECT_EQ(info.getTrackNumber(), 0);
    EXPECT_EQ(info.getFNumber(), 0.0f);
    EXPECT_EQ(info.getExposureTime().denominator, 0u);
    EXPECT_FALSE(info.getEncrypted());
}

// Pairs a setter call with the text expected for one element. The two are separate because a
// derived element is set through others, such as Category through setFileType.
struct TextCase {
    uint32_t element;
    std::function<void(FileInfo&)> set;
    std::string text;
};

// Setting a value makes it present even if it is zero, so a size of 0 gives "0" and not an empty
// text. Decimals depend on the element: a duration of 3.96 becomes "4.0", while a frame rate keeps
// two places as "29.97". Type 300 has no table entry and gives "<Unknown>", unlike the valid type
// 0, "Unknown". A resolution needs both sides, in either order.
TEST(FileInfo, TextFormOfEveryElementKind) {
    const TextCase cases[] = {
        {fieFileType, [](FileInfo& i) { i.setFileType(ftPNG); }, "PNG"},
        {fieFileType, [](FileInfo& i) { i.setFileType(300); }, "<Unknown>"},
        {fieCategory, [](FileInfo& i) { i.setFileType(ftMP3); }, "Audio"},
        {fieFileSize, [](FileInfo& i) { i.setFileSize(18446744073709551615ull); }, "18446744073709551615"},
        {fieMisc1, [](FileInfo& i) { i.setMisc1("a b\tc"); }, "a b\tc"},
        {fieEstimatedFileSize, [](FileInfo& i) { i.setEstimatedFileSize(0); }, "0"},
        {fieEncrypted, [](FileInfo& i) { i.setEncrypted(true); }, "true"},
        {fieEncrypted, [](FileInfo& i) { i.setEncrypted(false); }, "false"},
        {fieByteOrder, [](FileInfo& i) { i.setByteOrder(0); }, "Unknown"},
        {fieByteOrder, [](FileInfo& i) { i.setByteOrder(boLSB); }, "LSB"},
        {fieByteOrder, [](FileInfo& i) { i.setByteOrder(boMSB); }, "MSB"},
        {fieByteOrder, [](FileInfo& i) { i.setByteOrder(7); }, "Undefined"},
        {fieTimeStamp, [](FileInfo& i) { i.setTimeStamp("2009/05/01 12:00:00"); }, "2009/05/01 12:00:00"},
        {fieTrackNumber, [](FileInfo& i) { i.setTrackNumber(-3); }, "-3"},
        {fieTrackNumber, [](FileInfo& i) { i.setTrackNumber(12); }, "12"},
        {fieWidth, [](FileInfo& i) { i.setWidth(4294967295u); }, "4294967295"},
        {fieResolution, [](FileInfo& i) { i.setWidth(640); i.setHeight(480); }, "640x480"},
        {fieResolution, [](FileInfo& i) { i.setHeight(480); i.setWidth(640); }, "640x480"},
        {fieResolution, [](FileInfo& i) { i.setWidth(640); }, ""},
        {fieExposureTime, [](FileInfo& i) { i.setExposureTime({1, 30}); }, "1/30"},
        {fieFNumber, [](FileInfo& i) { i.setFNumber(2.8f); }, "2.8"},
        {fieFNumber, [](FileInfo& i) { i.setFNumber(11.0f); }, "11.0"},
        {fieDuration, [](FileInfo& i) { i.setDuration(3.96f); }, "4.0"},
        {fieVideoFramesPerSecond, [](FileInfo& i) { i.setVideoFramesPerSecond(29.97f); }, "29.97"},
        {fieAudioFrequency, [](FileInfo& i) { i.setAudioFrequency(44100); }, "44100"},
        {fieUncompressedSize, [](FileInfo& i) { i.setUncompressedSize(1ull << 40); }, "1099511627776"},
        {fieDirectoryCount, [](FileInfo& i) { i.setDirectoryCount(3); }, "3"},
        {fieCount, [](FileInfo& i) { i.setWidth(1); }, ""},
    };
    for (const TextCase& c : cases) {
        // Each case needs its own record, since presence left from an earlier case would, for
        // example, complete the resolution that has only a width.
        FileInfo info;
        c.set(info);
        EXPECT_EQ(info.getElementText(c.element), c.text) << getFileInfoElementName(c.element);
    }
}

// The model stands alone if it contains the first word of the brand, compared in lower case;
// otherwise brand and model are joined with a space. "NIKON" is in "NIKON D70" but not in "E995".
// For "EASTMAN KODAK COMPANY" only "EASTMAN" is looked for, so "KODAK DC290" still gets the full
// brand in front.
TEST(FileInfo, DeviceName) {
    const struct {
        const char* brand;  // null: not set
        const char* model;
        const char* name;
    } cases[] = {
        {"Canon", "Canon PowerShot A80", "Canon PowerShot A80"},
        {"NIKON CORPORATION", "E995", "NIKON CORPORATION E995"},
        {"EASTMAN KODAK COMPANY", "KODAK DC290", "EASTMAN KODAK COMPANY KODAK DC290"},
        {"NIKON CORPORATION", "NIKON D70", "NIKON D70"},
        {"OLYMPUS OPTICAL CO.,LTD", "C2500L", "OLYMPUS OPTICAL CO.,LTD C2500L"},
        {"Ölympus", "ÖLYMPUS E-1", "ÖLYMPUS E-1"},  // lower-cased beyond ASCII
        {" Leading", "Model X", "Model X"},          // empty first word is in every model
        {"Sinar", nullptr, "Sinar"},
        {nullptr, "DC20", "DC20"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        FileInfo info;
        if (c.brand) info.setDeviceBrand(c.brand);
        if (c.model) info.setDeviceModel(c.model);
        // One of the two parts is enough to make the device name present.
        EXPECT_EQ(info.isPresent(fieDeviceName), c.brand || c.model);
        EXPECT_EQ(info.getElementText(fieDeviceName), c.name);
    }
}

// reset clears presence without erasing the stored values, so code that reads a reused record
// through typed getters has to ask isPresent first.
TEST(FileInfo, ResetHidesValuesAndKeepsThem) {
    FileInfo info;
    info.setFileType(ftExifJPEG);
    info.setTitle("holiday");
    info.setWidth(640);
    info.reset();
    EXPECT_EQ(info.getElementText(fieTitle), "");
    EXPECT_EQ(info.getElementText(fieWidth), "");
    // The file type does not become empty like the title; it goes back to "Unknown", and the
    // category remains present with it.
    EXPECT_EQ(info.getElementText(fieFileType), "Unknown");
    EXPECT_TRUE(info.isPresent(fieCategory));
    EXPECT_EQ(info.getTitle(), "holiday");  // getters ignore the presence bits
    EXPECT_EQ(info.getWidth(), 640u);
}

// Lookup needs the whole name in exact case and returns fieCount on a miss, so callers must
// compare with that before using the result as an id.
TEST(FileInfo, ElementNames) {
    EXPECT_EQ(findFileInfoElement("Width"), fieWidth);
    EXPECT_EQ(findFileInfoElement("width"), fieCount);
    EXPECT_EQ(findFileInfoElement("Widt"), fieCount);
    // The literal ids here and below fail if elements are inserted or reordered ahead of them.
    EXPECT_EQ(findFileInfoElement("DirectoryCount"), 41u);
    EXPECT_STREQ(getFileInfoElementName(0), "FileType");
    EXPECT_STREQ(getFileInfoElementName(23), "Resolution");
    EXPECT_STREQ(getFileInfoElementName(42), "<unknown>");
    std::set<std::string> names;
    for (uint32_t e = 0; e < fieCount; ++e) {
        // insert reports false for a duplicate. Names must be unique, or the lookup below would
        // return the same id for two elements.
        EXPECT_TRUE(names.insert(getFileInfoElementName(e)).second);
        EXPECT_EQ(findFileInfoElement(getFileInfoElementName(e)), e);
    }
}

TEST(FileInfo, StreamOutputForLogs) {
    std::ostringstream out;
    // Values without a name still print as "Undefined", and the exposure time prints unreduced.
    out << ByteOrder(2) << " " << ByteOrder(9) << " " << ExposureTime{10, 1250};
    EXPECT_EQ(out.str(), "MSB Undefined 10/1250");
}
