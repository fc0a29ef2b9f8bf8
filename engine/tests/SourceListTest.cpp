/*
 * Tests the source list against a fake device manager whose devices are plugged and unplugged by
 * hand. Newly plugged devices and added images show up in the list after refreshSources(), so the
 * tests change the manager, refresh, and then look sources up. Pointers from earlier lookups are
 * compared with later ones to show that a source keeps its object while its device stays. Error
 * codes set on the manager and a busy flag read through a callback drive the refusal paths.
 */
#include "engine/SourceList.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/LogicalDevice.h"
#include "enginetesting/FakeDeviceManager.h"

namespace {

using EngineTesting::FakeDeviceManager;
using EngineTesting::FakeDeviceSetup;

// The id needs a prefix of three characters, which is cut off for the path: "LD:a" gives "/dev/a".
// A shorter id would make substr() throw. With an empty disk the volume names no physical device.
FakeDeviceSetup volumeSetup(const std::string& id, const std::string& label = "CARD",
                          const std::string& disk = "") {
    FakeDeviceSetup setup;
    setup.identifier = id;
    setup.uniquePath = "/dev/" + id.substr(3);
    setup.volumeLabel = label;
    setup.blockCount = 2048;
    if (!disk.empty()) setup.physicalIds = {disk};
    return setup;
}

// The model keeps the whole id, so "PD:Disk" gives "Model PD:Disk". This sets only the disk's side
// of the link; the volume names its disk through volumeSetup().
FakeDeviceSetup diskSetup(const std::string& id, const std::string& volume = "") {
    FakeDeviceSetup setup;
    setup.identifier = id;
    setup.uniquePath = "/dev/" + id.substr(3);
    setup.vendor = "Vendor";
    setup.model = "Model " + id;
    setup.blockCount = 4096;
    if (!volume.empty()) setup.logicalIds = {volume};
    return setup;
}

class SourceListTest : public ::testing::Test {
protected:
    FakeDeviceManager manager;
    bool busy = false;
    // Declared last because it uses both members above: they are built before it and destroyed
    // after it. The callback reads busy at each call, so a test can flip the flag at any time.
    KX::SourceList sources{manager, [this] { return busy; }};
};

TEST_F(SourceListTest, RefreshKeepsRemovesAndAppends) {
    manager.plugLogical(volumeSetup("LD:a"));
    manager.plugLogical(volumeSetup("LD:b"));
    manager.plugLogical(volumeSetup("LD:c"));
    manager.plugPhysical(diskSetup("PD:x"));
    ASSERT_EQ(sources.refreshSources(), resOK);
    const KX::Source* a = sources.findVolume("LD:a");
    const KX::Source* c = sources.findVolume("LD:c");
    const KX::Source* x = sources.findDevice("PD:x");
    // Stops the test on a failed lookup, since comparing null pointers below would prove nothing.
    ASSERT_TRUE(a && c && x);

    // Same devices: same objects in the same order.
    ASSERT_EQ(sources.refreshSources(), resOK);
    EXPECT_EQ(sources.getVolumeAt(0), a);
    EXPECT_EQ(sources.getVolumeAt(2), c);
    EXPECT_EQ(sources.getDeviceAt(0), x);

    // b goes, a new volume "LD:0" (sorting first in the manager) comes at the end.
    manager.unplug("LD:b");
    manager.plugLogical(volumeSetup("LD:0"));
    ASSERT_EQ(sources.refreshSources(), resOK);
    ASSERT_EQ(sources.getVolumeCount(), 3u);
    EXPECT_EQ(sources.getVolumeAt(0), a);
    EXPECT_EQ(sources.getVolumeAt(1), c);
    EXPECT_STREQ(sources.getVolumeAt(2)->getName(), "LD:0");
    EXPECT_EQ(sources.findVolume("LD:b"), nullptr);
    // An index equal to the count gives null.
    EXPECT_EQ(sources.getVolumeAt(3), nullptr);
}

// The manager deletes its device objects on every refresh; a kept source must
// answer from the new object (ASan flags any use of the old one).
TEST_F(SourceListTest, KeptSourceFollowsReplacedDeviceObject) {
    manager.plugLogical(volumeSetup("LD:a", "OLD"));
    ASSERT_EQ(sources.refreshSources(), resOK);
    const KX::Source* a = sources.findVolume("LD:a");
    // A copy by value is not one of the list's own objects, so it shows that sources held
    // elsewhere follow a replaced device too.
    const KX::Source copy = *a;
    // Same identifier with another label: a source is matched by its identifier, not by its
    // contents.
    manager.plugLogical(volumeSetup("LD:a", "NEW"));
    ASSERT_EQ(sources.refreshSources(), resOK);
    EXPECT_EQ(sources.findVolume("LD:a"), a);
    EXPECT_STREQ(a->getVolumeLabel(), "NEW");
    EXPECT_STREQ(copy.getVolumeLabel(), "NEW");
    EXPECT_EQ(a->getDevice(), manager.findLogicalDevice("LD:a"));

    // A copy whose device has gone answers like an empty source.
    manager.unplug("LD:a");
    ASSERT_EQ(sources.refreshSources(), resOK);
    // Only the copy is asked from here on, because the list has dropped the source that the
    // pointer a referred to.
    EXPECT_FALSE(copy.isReady());
    EXPECT_EQ(copy.getBlockCount(), 0u);
    EXPECT_EQ(copy.getVolumeLabel(), nullptr);
    EXPECT_EQ(copy.getDevice(), nullptr);
}

TEST_F(SourceListTest, LookupsAreExactAndPerKind) {
    manager.plugLogical(volumeSetup("LD:Card", "CARD", "PD:Disk"));
    manager.plugPhysical(diskSetup("PD:Disk", "LD:Card"));
    ASSERT_EQ(sources.refreshSources(), resOK);
    // The near misses differ from "LD:Card" by case, by a missing last letter and by a trailing
    // space, so a lookup that folds case, matches prefixes or trims would fail here.
    struct Case {
        const char* id;
        bool volume, device;
    } cases[] = {{"LD:Card", true, false}, {"PD:Disk", false, true}, {"LD:card", false, false},
                 {"LD:Car", false, false}, {"LD:Card ", false, false}, {"", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(sources.findVolume(c.id) != nullptr, c.volume) << c.id;
        EXPECT_EQ(sources.findDevice(c.id) != nullptr, c.device) << c.id;
        EXPECT_EQ(sources.findImage(c.id), nullptr) << c.id;
    }
    EXPECT_EQ(sources.findVolume(nullptr), nullptr);

    const KX::Source* volume = sources.findVolume("LD:Card");
    const KX::Source* disk = sources.findDevice("PD:Disk");
    EXPECT_EQ(volume->getKind(), KX::Source::kindVolume);
    EXPECT_EQ(disk->getKind(), KX::Source::kindPhysical);
    // Links lead to the list's own objects, so comparing pointers is enough.
    EXPECT_EQ(volume->getFirstPhysicalDevice(), disk);
    EXPECT_EQ(disk->getFirstVolume(), volume);
    EXPECT_STREQ(disk->getHardwareModel(), "Model PD:Disk");
    EXPECT_EQ(disk->getBlockCount(), 4096u);
    // Kind-only questions asked of the other kind answer "nothing".
    EXPECT_EQ(volume->getHardwareModel(), nullptr);
    EXPECT_EQ(disk->getLogicalDeviceType(), Devices::ldtUnknown);
}

// A volume shares its disk with the disk's other volumes; a disk covers what
// it holds; an image only itself.
TEST_F(SourceListTest, PathsOnTheDiskOfASource) {
    FakeDeviceSetup one = volumeSetup("LD:one", "ONE", "PD:disk");
    one.containedPaths = {"/mnt/one/.work"};
    FakeDeviceSetup two = volumeSetup("LD:two", "TWO", "PD:disk");
    two.containedPaths = {"/mnt/two/.work"};
    FakeDeviceSetup alone = volumeSetup("LD:alone", "ALONE");
    alone.containedPaths = {"/mnt/alone/.work"};
    FakeDeviceSetup disk = diskSetup("PD:disk", "LD:one");
    // Replaces the single id set by diskSetup(), so the disk holds both volumes while "LD:alone"
    // stays unlinked.
    disk.logicalIds = {"LD:one", "LD:two"};
    disk.containedPaths = {"/mnt/one/.work", "/mnt/two/.work"};
    for (const auto& volume : {one, two, alone}) manager.plugLogical(volume);
    manager.plugPhysical(disk);
    ASSERT_EQ(sources.refreshSources(), resOK);
    // For "LD:one" and "/mnt/two/.work", the volume itself does not contain the path, but its disk
    // "PD:disk" does, so the answers are false and true. "LD:alone" names no disk and shares only
    // with the paths it contains.
    struct Case {
        const char* source;
        const char* path;
        bool contains, sharesDisk;
    } cases[] = {
        {"LD:one", "/mnt/one/.work", true, true},
        {"LD:one", "/mnt/two/.work", false, true},
        {"LD:one", "/mnt/alone/.work", false, false},
        {"LD:alone", "/mnt/alone/.work", true, true},
        {"LD:alone", "/mnt/one/.work", false, false},
        {"PD:disk", "/mnt/two/.work", true, true},
        {"PD:disk", "/mnt/alone/.work", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.path);
        const KX::Source* source = sources.findVolume(c.source);
        // Lookups are per kind, so an id not found among the volumes is tried among the disks.
        if (source == nullptr) source = sources.findDevice(c.source);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->containsPath(c.path), c.contains);
        EXPECT_EQ(source->sharesDiskWithPath(c.path), c.sharesDisk);
        EXPECT_FALSE(source->sharesDiskWithPath(nullptr));
    }
}

TEST_F(SourceListTest, ImageFileBecomesSourceAtNextRefresh) {
    FakeDeviceSetup image;
    image.data = std::make_shared<std::vector<uint8_t>>(10 * 512);
    manager.setImageSetup("/images/card.img", image);

    ASSERT_EQ(sources.addImageFile(std::u16string(u"/images/card.img"), 512, 0, 0), resOK);
    EXPECT_EQ(sources.findImage("/images/card.img"), nullptr);
    EXPECT_EQ(sources.getImageCount(), 0u);
    // Refused although findImage() still gives null: a duplicate is judged by what is already
    // open, not by what is listed. The UTF-16 and the narrow path count as the same file.
    EXPECT_EQ(sources.addImageFile("/images/card.img"), resInvalidParameter);  // already open

    ASSERT_EQ(sources.refreshSources(), resOK);
    const KX::Source* source = sources.findImage("/images/card.img");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getKind(), KX::Source::kindImage);
    EXPECT_STREQ(source->getImagePath(), "/images/card.img");
    EXPECT_EQ(source->getBlockCount(), 10u);
    EXPECT_TRUE(source->isReady());

    // A refresh that drops nothing keeps the image source.
    ASSERT_EQ(sources.refreshSources(), resOK);
    EXPECT_EQ(sources.findImage("/images/card.img"), source);

    EXPECT_EQ(sources.removeImageFile("/images/other.img"), resNotFound);
    // A removal that the manager refuses must pass its error on and leave the source listed.
    manager.setRemoveResult(resAccessDenied);
    EXPECT_EQ(sources.removeImageFile("/images/card.img"), resAccessDenied);
    EXPECT_EQ(sources.findImage("/images/card.img"), source);
    manager.setRemoveResult(resOK);
    // Takes effect at once, with no refresh in between, unlike adding.
    EXPECT_EQ(sources.removeImageFile(std::u16string(u"/images/card.img")), resOK);
    EXPECT_EQ(sources.getImageCount(), 0u);
    EXPECT_EQ(manager.getVirtualDeviceCount(), 0u);
}

TEST_F(SourceListTest, BusyAndFailingRefreshLeaveListsAlone) {
    manager.plugLogical(volumeSetup("LD:a"));
    ASSERT_EQ(sources.refreshSources(), resOK);
    manager.plugLogical(volumeSetup("LD:b"));
    // Makes the path known to the manager, so the refusal of the add below comes from the busy
    // state.
    manager.setImageSetup("/x.img", FakeDeviceSetup{});

    busy = true;
    EXPECT_EQ(sources.refreshSources(), resBusy);
    EXPECT_EQ(sources.addImageFile("/x.img"), resBusy);
    EXPECT_EQ(sources.removeImageFile("/x.img"), resBusy);
    // Still 1 from the first refresh: the busy check comes before the manager is touched.
    EXPECT_EQ(manager.getRefreshCount(), 1u);
    EXPECT_EQ(manager.getVirtualDeviceCount(), 0u);
    busy = false;

    manager.setRefreshResult(resAccessDenied);
    EXPECT_EQ(sources.refreshSources(), resAccessDenied);
    // "LD:b" is plugged but stays out, because a failed refresh keeps the old list of one volume.
    EXPECT_EQ(sources.getVolumeCount(), 1u);
}

TEST(Source, EmptySourceAnswers) {
    FakeDeviceManager manager;
    KX::SourceList list(manager);
    // Belongs to a list but stands for no device, so each question must have an answer without
    // one.
    const KX::Source empty(&list);
    EXPECT_EQ(empty.getKind(), KX::Source::kindNone);
    EXPECT_EQ(empty.getName(), nullptr);
    EXPECT_EQ(empty.getUniquePath(), nullptr);
    EXPECT_TRUE(empty.isReadOnly());
    EXPECT_FALSE(empty.isReady());
    EXPECT_FALSE(empty.hasReadAccess());
    // Not the opposite of isReadOnly(): an empty source answers true there and false here.
    EXPECT_FALSE(empty.isNotWritable());
    EXPECT_FALSE(empty.containsPath("/"));
    EXPECT_EQ(empty.getBlockSize(), 0u);
    // Two empty sources are equal only when they belong to the same list; with another list they
    // differ.
    EXPECT_FALSE(empty.differsFrom(KX::Source(&list)));
    KX::SourceList other(manager);
    EXPECT_TRUE(empty.differsFrom(KX::Source(&other)));
}

}  // namespace
