#include "recovery-app/FileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/File.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<Files::File> presized(const std::string& path, uint64_t size) {
    auto file = std::make_unique<Files::File>(path);
    if (!file->createNew(false) || !file->setSize(size)) return nullptr;
    return file;
}

// What the file holds once the writer finished and handed it over; empty
// when it held none.
std::string finished(KXApp::FileWriter& writer, const std::string& path) {
    writer.finish();
    auto taken = writer.releaseFile();
    if (!taken) return {};
    taken->close();
    return ScratchFolder::read(path);
}

TEST(FileWriterTest, WritesFromTheStartAndHandsTheFileOver) {
    ScratchFolder scratch;
    const std::string path = scratch / "KX0000000000000001";
    auto file = presized(path, 8);
    ASSERT_TRUE(file);
    KXApp::FileWriter writer(std::move(file));
    EXPECT_EQ(path, writer.getPath());
    EXPECT_EQ(8u, writer.getSize());
    const uint8_t data[] = {'a', 'b', 'c', 'd'};
    EXPECT_TRUE(writer.write(data, 4));
    EXPECT_TRUE(writer.write(data, 4));
    writer.finish();
    auto taken = writer.releaseFile();
    ASSERT_TRUE(taken);
    EXPECT_FALSE(writer.write(data, 4));  // nothing held any more
    taken->close();
    EXPECT_EQ("abcdabcd", ScratchFolder::read(path));
}

// A find cut short once checked again: only what was written can go, and the
// next write follows the new end.
TEST(FileWriterTest, TruncateCutsWhatWasWrittenOnly) {
    ScratchFolder scratch;
    const std::string path = scratch / "KX0000000000000004";
    KXApp::FileWriter writer(presized(path, 8));
    const uint8_t data[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_TRUE(writer.write(data, 6));
    EXPECT_FALSE(writer.truncate(7));
    EXPECT_TRUE(writer.truncate(3));
    EXPECT_FALSE(writer.writeAt(2, data, 2));
    EXPECT_EQ("abc", finished(writer, path));
}

// Blocks read at a later try are written into the copy, and a find its check
// then proves longer gets the bytes after its copy: they follow its end, past
// the size it was first offered with.
TEST(FileWriterTest, AWriteAfterARewriteFollowsTheEnd) {
    ScratchFolder scratch;
    const std::string path = scratch / "KX0000000000000005";
    KXApp::FileWriter writer(presized(path, 6));
    const uint8_t data[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_TRUE(writer.write(data, 6));
    EXPECT_TRUE(writer.writeAt(1, data + 4, 2));
    EXPECT_TRUE(writer.write(data, 3));
    EXPECT_EQ("aefdefabc", finished(writer, path));
}

TEST(FileWriterTest, DiscardAndDestructionDeleteTheHeldFile) {
    ScratchFolder scratch;
    const std::string discarded = scratch / "KX0000000000000002";
    const std::string destroyed = scratch / "KX0000000000000003";
    {
        KXApp::FileWriter writer(presized(discarded, 4));
        writer.discard();
        EXPECT_FALSE(fs::exists(discarded));
        KXApp::FileWriter other(presized(destroyed, 4));
        EXPECT_TRUE(fs::exists(destroyed));
    }
    EXPECT_FALSE(fs::exists(destroyed));
}

}  // namespace
