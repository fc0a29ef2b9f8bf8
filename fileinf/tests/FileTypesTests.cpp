/*
 * Checks the table of file types and the functions that read it. A type id selects a row with
 * name, extension, category and description; findFileTypeByExtension goes from an extension to an
 * id, and getFileTypeCategory goes from a record through its type to the category. The name
 * functions and the category of a record accept ids beyond the table, while the tests call
 * getFileTypeEntry only with ids below ftCount. The last test reads rows from several threads at
 * once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

using namespace FileInf;

// The match ignores case but takes the whole text, so a leading dot or a trailing blank makes it
// fail. An extension yields one fixed type, such as ftPhaseOneRawTIF for "tif". A miss gives
// ftUnknown, and "xxx" gives the same because it is the extension of row 0.
TEST(FileTypes, FindByExtension) {
    const struct {
        const char* extension;
        uint32_t type;
    } cases[] = {
        {"jpg", ftExifJPEG}, {"JPG", ftExifJPEG}, {"jPg", ftExifJPEG}, {"", ftUnknown},
        {"jpeg", ftUnknown}, {".jpg", ftUnknown}, {"jpg ", ftUnknown}, {"123", 135},
        {"tif", ftPhaseOneRawTIF}, {"raw", ftBMPRaw}, {"mpg", ftMPEG1}, {"mp4", ftMP4},
        {"mjp", ftMJ2S}, {"ra", 81}, {"dcr", 37}, {"fts", 178}, {"pdb", 203}, {"mbx", 170},
        {"fmt", 194}, {"prc", 218}, {"ZOO", 257}, {"odt", ftODT}, {"ODS", ftODS}, {"heic", ftHEIC}, {"AVIF", ftAVIF}, {"xxx", ftUnknown}, {"dcn", 164},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findFileTypeByExtension(c.extension), c.type) << '"' << c.extension << '"';
}

TEST(FileTypes, NamesAndCategoryNames) {
    EXPECT_STREQ(getFileTypeName(0), "Unknown");
    EXPECT_STREQ(getFileTypeName(257), "ZOO");
    EXPECT_STREQ(getFileTypeName(261), "ODG");
    EXPECT_STREQ(getFileTypeName(264), "AVIF");
    // Id 265 is the first one past the last row. The brackets tell an invalid id from type 0,
    // whose real name is "Unknown".
    EXPECT_STREQ(getFileTypeName(265), "<Unknown>");
    EXPECT_STREQ(getFileTypeName(~0u), "<Unknown>");
    const char* categories[] = {"Image", "Video", "Audio", "Text", "Document", "Archive", "Other", "<Unknown>"};
    // The last round, with 7, is already past the seven categories and expects the placeholder.
    for (uint32_t c = 0; c < 8; ++c) EXPECT_STREQ(getCategoryName(c), categories[c]);
    EXPECT_STREQ(getCategoryName(1000), "<Unknown>");
}

TEST(FileTypes, TableInvariants) {
    std::set<std::string> names;
    for (uint32_t id = 0; id < ftCount; ++id) {
        SCOPED_TRACE(id);
        const FileTypeTableEntry& entry = getFileTypeEntry(id);
        // The pointer checks are fatal because the comparisons and string constructions that
        // follow need non-null text.
        ASSERT_NE(entry.name, nullptr);
        EXPECT_STREQ(entry.name, getFileTypeName(id));
        EXPECT_TRUE(names.insert(entry.name).second) << "duplicate name " << entry.name;
        ASSERT_NE(entry.description, nullptr);
        EXPECT_NE(std::string(entry.description), "");
        ASSERT_NE(entry.extension, nullptr);
        EXPECT_NE(std::string(entry.extension), "");
        // The cast matters because isupper has undefined behaviour for negative values, which a
        // plain char can hold.
        for (const char* c = entry.extension; *c; ++c) EXPECT_FALSE(std::isupper(uint8_t(*c))) << entry.extension;
        EXPECT_LE(entry.category, fcOther);
        // Text is a valid category with a name, but no row may use it.
        EXPECT_NE(entry.category, fcText);
    }
}

// Name and extension are independent: AR has "a" and DSN has "dcn". The category cannot be guessed
// from the description either, since MPO, though about pictures, is filed under Other.
TEST(FileTypes, HandWrittenRows) {
    const struct {
        uint32_t id;
        const char* name;
        const char* extension;
        FileCategory category;
        const char* description;
    } rows[] = {
        {0, "Unknown", "xxx", fcOther, "Unknown File"},
        {4, "ExifJPEG", "jpg", fcImage, "Exif JPEG"},
        {7, "MPO", "mpo", fcOther, "Multiple Picture Objects"},
        {54, "M4B", "m4b", fcAudio, "Apple iTunes AAC-LC Audio Book"},
        {104, "AR", "a", fcArchive, "Unix ar Archive"},
        {134, "RAR", "rar", fcArchive, "Roshal Archive"},
        {164, "DSN", "dcn", fcDocument, "Microsoft ODBC Data Source"},
        {231, "RegistryData", "dat", fcDocument, "Microsoft Registry File"},
        {257, "ZOO", "zoo", fcArchive, "ZOO Archive"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const FileTypeTableEntry& entry = getFileTypeEntry(row.id);
        EXPECT_STREQ(entry.name, row.name);
        EXPECT_STREQ(entry.extension, row.extension);
        EXPECT_EQ(entry.category, row.category);
        EXPECT_STREQ(entry.description, row.description);
    }
}

TEST(FileTypes, CategoryOfARecord) {
    FileInfo info;
    // A new record has type Unknown, whose row is in the category Other.
    EXPECT_EQ(getFileTypeCategory(info), fcOther);
    info.setFileType(ftMPO);
    EXPECT_EQ(getFileTypeCategory(info), fcOther);
    info.setFileType(ftWAV);
    EXPECT_EQ(getFileTypeCategory(info), fcAudio);
    info.setFileType(ftCount);  // no entry: must not read past the table
    EXPECT_EQ(getFileTypeCategory(info), fcOther);
}

// Threads released together copy the entry they ask for at their first use: an
// entry read while another thread still fills the table would show empty fields
// (and the sanitizer build would see the race).
TEST(FileTypes, FirstUseFromSeveralThreadsSeesOneTable) {
    // The threads spin on this flag, so that those already started begin reading at nearly the
    // same moment.
    std::atomic<bool> go{false};
    // The vector has its full size before any thread starts. Each thread then writes only its own
    // element, and no reallocation can move them.
    std::vector<FileTypeTableEntry> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            // The step of 30 spreads the eight ids from 1 to 211 over the table.
            seen[i] = getFileTypeEntry(uint32_t(i * 30 + 1));
        });
    go = true;
    // Joining makes the threads' writes visible here, so the copies can be read without a lock.
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i) {
        const uint32_t type = uint32_t(i * 30 + 1);
        const FileTypeTableEntry& entry = getFileTypeEntry(type);
        // The rows are compared by text with what the table returns now, so a row copied half
        // filled would differ or hold a null pointer.
        EXPECT_STREQ(seen[i].name, getFileTypeName(type)) << type;
        ASSERT_NE(seen[i].description, nullptr) << type;
        ASSERT_NE(seen[i].extension, nullptr) << type;
        EXPECT_STREQ(seen[i].description, entry.description) << type;
        EXPECT_STREQ(seen[i].extension, entry.extension) << type;
        EXPECT_NE(*seen[i].extension, 0) << type;
        EXPECT_EQ(seen[i].category, entry.category) << type;
    }
}
