/*
 * Checks the in-memory tree of a volume: how an object describes itself, how children change
 * parents, and how the whole tree is dumped to the log. Nodes are built detached, then ownership
 * passes to a parent, to the volume as its root, or to its list of detached directories. The dump
 * tests start a log capture before dumping and compare the captured lines. Two tests build very
 * deep trees, because neither destruction nor the dump may recurse once per level.
 */
#include <gtest/gtest.h>

#include "filesystems/VolumeImpl.h"
#include "filesystems/VolumeObjectImpl.h"
#include "testsupport/LogCapture.h"

using namespace FileSystems;

namespace {

// The node keeps a plain pointer to the volume and has no parent yet. The caller owns it until it
// is moved into addChild, setRoot or addDetachedDirectory.
std::unique_ptr<VolumeObjectImpl> node(VolumeImpl& volume, bool directory, const std::string& name,
                                       const std::string& second = "") {
    auto object = std::make_unique<VolumeObjectImpl>(&volume, directory);
    object->name = name;
    object->secondName = second;
    return object;
}

}  // namespace

TEST(VolumeTreeTest, DescribeShowsNamesPositionsAndDuplicates) {
    VolumeImpl volume(FileSystemInfo{});
    auto file = node(volume, false, "Holiday photos 2024.jpg", "HOLIDA~1.JPG");
    file->Size = 5000;
    file->Score = 1.0f;
    file->containerPosition = 512 * 300;
    // Positions are in bytes but are described as whole sectors: (512 * 1234 + 100) / 512 gives
    // 1234, and the odd 100 bytes are dropped.
    file->dataPosition = 512 * 1234 + 100;
    EXPECT_EQ(file->describe(),
              "'Holiday photos 2024.jpg'/'HOLIDA~1.JPG' Size 5000 Type F Deleted false Score 1 ContainerSector 300 "
              "DataSector 1234");

    auto dir = node(volume, true, "DCIM");
    dir->Deleted = true;
    dir->Score = 0.5f;
    // A plain pointer, so the file must still exist when the directory is described: its full
    // description is appended in brackets. The directory has no second name, so no slash part is
    // printed for it.
    dir->duplicateOf = file.get();
    EXPECT_EQ(dir->describe(),
              "'DCIM' Size 0 Type D Deleted true Score 0.5 ContainerSector 0 DataSector 0 [Duplicate of "
              "'Holiday photos 2024.jpg'/'HOLIDA~1.JPG' Size 5000 Type F Deleted false Score 1 ContainerSector 300 "
              "DataSector 1234]");
}

TEST(VolumeTreeTest, AdoptChildrenMovesThemInOrder) {
    VolumeImpl volume(FileSystemInfo{});
    auto a = node(volume, true, "A");
    auto b = node(volume, true, "B");
    b->addChild(node(volume, false, "1"));
    b->addChild(node(volume, false, "2"));
    a->addChild(node(volume, false, "0"));
    // Adopted children go after those already there, giving 0, 1, 2, and the source is left empty.
    a->adoptChildren(*b);
    ASSERT_EQ(a->getChildren().size(), 3u);
    EXPECT_TRUE(b->getChildren().empty());
    EXPECT_EQ(a->getChildren()[1]->name, "1");
    EXPECT_EQ(a->getChildren()[2]->getParent(), a.get());
    // The handle must still lead to the same object after the move, as must the parent pointer to
    // the new parent.
    EXPECT_EQ(a->getChildren()[2]->getHandle()->object, a->getChildren()[2].get());
    // Removal hands ownership back to the caller and clears the parent.
    std::unique_ptr<VolumeObjectImpl> taken = a->removeChild(a->getChildren()[0].get());
    EXPECT_EQ(taken->name, "0");
    EXPECT_EQ(taken->getParent(), nullptr);
    // An object that is no longer a child is not found, so the answer is null and nothing changes.
    EXPECT_EQ(a->removeChild(taken.get()), nullptr);
}

TEST(VolumeTreeTest, DumpIndentsByDepthAndListsDetachedDirectories) {
    FileSystemInfo info;
    VolumeImpl volume(info);
    EXPECT_EQ(volume.getHandle()->volume, &volume);
    auto root = node(volume, true, "");
    // addChild takes ownership and returns a plain pointer, which stays valid when the root is
    // moved into the volume later.
    VolumeObjectImpl* sub = root->addChild(node(volume, true, "SUB"));
    VolumeObjectImpl* deeper = sub->addChild(node(volume, true, "DEEPER"));
    deeper->addChild(node(volume, false, "F.TXT"));
    volume.setRoot(std::move(root));
    volume.addDetachedDirectory(node(volume, true, "LOST1"));
    volume.addDetachedDirectory(node(volume, true, "LOST2"));

    LogCapture log;
    volume.dump();
    // Objects are indented by 2 * (depth + 1) spaces: the root by 2, F.TXT at depth 3 by 8. Each
    // detached directory starts again at depth 0.
    const std::vector<std::string> expected = {
        "      ==== Volume dump begin ====",
        "      Volume root directory:",
        "  '' Size 0 Type D Deleted false Score 0 ContainerSector 0 DataSector 0",
        "    'SUB' Size 0 Type D Deleted false Score 0 ContainerSector 0 DataSector 0",
        "      'DEEPER' Size 0 Type D Deleted false Score 0 ContainerSector 0 DataSector 0",
        "        'F.TXT' Size 0 Type F Deleted false Score 0 ContainerSector 0 DataSector 0",
        "      Detached directory 0",
        "  'LOST1' Size 0 Type D Deleted false Score 0 ContainerSector 0 DataSector 0",
        "      Detached directory 1",
        "  'LOST2' Size 0 Type D Deleted false Score 0 ContainerSector 0 DataSector 0",
        "      ==== Volume dump end ====",
    };
    EXPECT_EQ(log.texts(), expected);
    for (LogLevel level : log.levels()) EXPECT_EQ(level, Log::llDebug);
}

TEST(VolumeTreeTest, DeepNestingIsDestroyedWithoutRecursion) {
    // A crafted medium decides the depth; a million levels would overflow a
    // recursive destructor's stack.
    VolumeImpl volume(FileSystemInfo{});
    auto root = node(volume, true, "");
    VolumeObjectImpl* at = root.get();
    for (int i = 0; i < 1000000; ++i) at = at->addChild(node(volume, true, "D"));
    // There is nothing to expect here: the tree is destroyed when the volume leaves scope, and the
    // test passes by getting through that.
    volume.setRoot(std::move(root));
}

TEST(VolumeTreeTest, DeepDumpKeepsDepthFirstOrder) {
    // The dump walks an explicit stack; its text grows with the square of the
    // depth, so a few thousand levels show the order and the indentation.
    VolumeImpl volume(FileSystemInfo{});
    auto root = node(volume, true, "");
    VolumeObjectImpl* at = root.get();
    for (int i = 0; i < 3000; ++i) at = at->addChild(node(volume, true, "D"));
    at->addChild(node(volume, false, "LAST.TXT"));
    // Added to the root after the deep chain, so a depth-first dump must finish all 3000 levels
    // before it prints this one. It has to be added before the root is moved away.
    root->addChild(node(volume, false, "SECOND.TXT"));
    volume.setRoot(std::move(root));
    LogCapture log;
    volume.dump();
    const std::vector<std::string> lines = log.texts();
    // 3000 directories, the root and two files, plus the begin, root heading and end lines.
    ASSERT_EQ(lines.size(), 3000u + 6);
    // The quote's offset is the indentation. LAST.TXT lies at depth 3001, hence 2 * 3002;
    // SECOND.TXT at depth 1 gets 4. The very last line is the end marker.
    EXPECT_EQ(lines[lines.size() - 3].find("'LAST.TXT'"), 2u * 3002);
    EXPECT_EQ(lines[lines.size() - 2].find("'SECOND.TXT'"), 4u);
}
