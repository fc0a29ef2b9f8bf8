/*
 * Checks the two factories for file records: a content find gets a size and type with empty names,
 * a file system find gets name, path and size with type 0.
 */
#include "engine/RecoverableFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RecoverableFile, ContentFindIsDeletedAndNameless) {
    const KX::RecoverableFile file(KX::RecoverableFileImpl::makeContentFind(12345, 17));
    EXPECT_TRUE(file.isContentFind());
    EXPECT_FALSE(file.isFileSystemFind());
    EXPECT_TRUE(file.isDeleted());
    EXPECT_STREQ(file.getName(), "");
    EXPECT_STREQ(file.getPath(), "");
    // Null here, where name and path give empty strings.
    EXPECT_EQ(file.getFileSystemName(), nullptr);
    EXPECT_EQ(file.getSize(), 12345u);
    EXPECT_EQ(file.getFileType(), 17u);
}

TEST(RecoverableFile, FileSystemFindCarriesEntryAndUnknownType) {
    static const char kFat16[] = "FAT16";
    std::string name = "IMG_0001.JPG";
    const KX::RecoverableFile file(
        KX::RecoverableFileImpl::makeFileSystemFind(name, kFat16, "DCIM/100CANON/", false, 4096));
    name.clear();  // the record keeps its own copy
    EXPECT_TRUE(file.isFileSystemFind());
    EXPECT_STREQ(file.getName(), "IMG_0001.JPG");
    EXPECT_STREQ(file.getPath(), "DCIM/100CANON/");
    // Compares addresses, not text: the record returns the pointer it was given, so that string
    // must outlive it.
    EXPECT_EQ(file.getFileSystemName(), kFat16);
    EXPECT_FALSE(file.isDeleted());
    EXPECT_EQ(file.getSize(), 4096u);
    EXPECT_EQ(file.getFileType(), 0u);
}

}  // namespace
