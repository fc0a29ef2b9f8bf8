// The wizard workflows without windows: page sequences, ticks turned into
// operations, hand-over in item order, Cancel, the repair wizard's images and
// the definition's defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "FixedTicks.h"
#include "../../diagnostics-ops/tests/TestDevices.h"
#include "diagnosticsops/DeviceFileCheck.h"
#include "diagnosticsapp/ImageFileChoice.h"
#include "diagnosticsapp/OperationDefaults.h"
#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationPatternIO.h"
#include "framework/Group.h"
#include "framework/Variant.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/UserMounts.h"

namespace fs = std::filesystem;

namespace {

// Ticks `items` on page 0 and leaves it.
void leaveList(WizardController& wizard, std::set<int32_t> items) {
    Ticks ticks(std::move(items));
    // The reset goes back to the list but must keep the operations already held: tests call this
    // helper several times on one wizard and expect items that stay ticked to keep theirs. The
    // ticks take effect when page 0 is left.
    wizard.reset();
    wizard.setListPage(&ticks);
    wizard.leavePage(0);
}

// An item counts as held when the wizard has an operation for it, so this shows what the ticks led
// to and not the ticks themselves.
std::set<int32_t> heldItems(const WizardController& wizard) {
    std::set<int32_t> held;
    for (int32_t item = 0; item < wizard.getItemCount(); ++item)
        if (wizard.getOperation(item) != nullptr) held.insert(item);
    return held;
}

struct TempFolder {
    explicit TempFolder(const std::string& base = "/tmp") {
        // mkdtemp writes the final name over the X characters, so it needs a buffer it may change
        // and not a constant string.
        std::string name = base + "/wizard-XXXXXX";
        path = ::mkdtemp(name.data());
    }
    ~TempFolder() {
        // The overload taking an error code reports a failed removal without throwing, which
        // matters because an exception leaving a destructor ends the program.
        std::error_code error;
        fs::remove_all(path, error);
    }
    std::string path;
};

// Both devices name nodes that do not exist, so these tests touch no real card. The volume is not
// attached to the disk here; a test that needs the link adds it. Each test gets a fresh fixture,
// so added volumes and mount points do not leak into the next one.
class WizardControllerTest : public ::testing::Test {
protected:
    TestDevice disk{"PD:card", Devices::dcPhysical, "/nonexistent/card", 512, 4096};
    TestDevice volume{"LD:card1", Devices::dcLogical, "/nonexistent/card1", 512, 4000};
};

}  // namespace

// The default operations exist as soon as a wizard is built, before it is given a list page. Only
// the backup is preset for repair, so none of its writing items starts ticked. An item's kind can
// be asked for even while the item has no operation.
TEST_F(WizardControllerTest, NewWizardsTickTheirDefaultItems) {
    WizardControllerBenchmark benchmark(disk, OperationDefaults());
    WizardControllerDiagnostics diagnostics(disk, OperationDefaults());
    WizardControllerRepair repair(disk);
    EXPECT_EQ(heldItems(benchmark), (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(heldItems(diagnostics), (std::set<int32_t>{0, 1, 2}));
    EXPECT_EQ(heldItems(repair), (std::set<int32_t>{0}));
    EXPECT_EQ(benchmark.getOperation(4), nullptr);
    EXPECT_EQ(benchmark.getItemKind(0), okBenchmarkSequentialRead);
    EXPECT_EQ(diagnostics.getItemKind(5), okDiagnosticButterflyWrite);
    EXPECT_EQ(repair.getItemKind(3), okRepairRestore);
    EXPECT_EQ(benchmark.getOperation(2)->getKind(), okBenchmarkButterflyRead);
}

// Page 0 is the list and item n has page n + 1, so ticking items 0 and 4 gives pages 1 and 5, with
// the pages of unticked items skipped in both directions.
TEST_F(WizardControllerTest, PageSequencesFollowTheTickedItems) {
    struct Case {
        std::set<int32_t> ticks;
        std::vector<int32_t> pages;  // after each Next, the last one is Finish
    };
    const Case cases[] = {
        {{0, 4}, {1, 5}},
        {{0, 1, 2}, {1, 2, 3}},
        {{5}, {6}},
        {{0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}},
        {{2, 3}, {3, 4}},
    };
    for (const Case& c : cases) {
        WizardControllerBenchmark wizard(disk, OperationDefaults());
        Ticks ticks(c.ticks);
        wizard.setListPage(&ticks);
        EXPECT_TRUE(wizard.isFirstPage());
        EXPECT_FALSE(wizard.isLastPage());
        EXPECT_TRUE(wizard.canAdvance());
        wizard.nextPage();
        wizard.leavePage(0);
        // The list page is already left here, so page 0 is not part of the recorded sequence.
        std::vector<int32_t> seen{wizard.getPageIndex()};
        while (!wizard.isLastPage()) {
            wizard.nextPage();
            seen.push_back(wizard.getPageIndex());
        }
        EXPECT_EQ(seen, c.pages) << "ticks starting " << *c.ticks.begin();
        // The walk back starts one before the last page, where the wizard now stands. With a
        // single page, as for item 5, the loop does not run and the step after it leads straight
        // from page 6 to the list.
        for (auto page = c.pages.rbegin() + 1; page != c.pages.rend(); ++page) {
            wizard.previousPage();
            EXPECT_EQ(wizard.getPageIndex(), *page);
        }
        wizard.previousPage();
        EXPECT_EQ(wizard.getPageIndex(), 0);
        // Going back to the list drops nothing: the operations made from the ticks are still held.
        EXPECT_EQ(heldItems(wizard), c.ticks);
    }
}

TEST_F(WizardControllerTest, NextNeedsATickedItem) {
    WizardControllerDiagnostics wizard(disk, OperationDefaults());
    Ticks ticks({});
    wizard.setListPage(&ticks);
    EXPECT_FALSE(wizard.canAdvance());
    // The ticks change behind the pointer the wizard was given, and the answer follows without
    // another call, so canAdvance must read the list each time. The default operations held since
    // construction do not count as ticks.
    ticks.items = {4};
    EXPECT_TRUE(wizard.canAdvance());
}

// The question comes when an item that writes is about to be ticked and no other writing item is
// ticked yet. In the repair wizard the backup only reads, so it neither asks nor counts as
// agreement; in the benchmark, ticked item 5 already covers item 3.
TEST_F(WizardControllerTest, OnlyTheFirstWritingItemAsks) {
    WizardControllerRepair repair(volume);
    WizardControllerBenchmark benchmark(disk, OperationDefaults());
    struct Case {
        const WizardController* wizard;
        std::set<int32_t> ticked;
        int32_t item;
        bool asks;
    };
    const Case cases[] = {
        {&repair, {0}, 1, true},      // the wipe, only the backup ticked
        {&repair, {0}, 0, false},     // the backup reads
        {&repair, {0, 1}, 3, false},  // the wipe already agreed
        {&repair, {}, 3, true},
        {&benchmark, {0, 1, 2}, 4, true},
        {&benchmark, {0, 5}, 3, false},
        {&benchmark, {}, 2, false},
    };
    for (const Case& c : cases) {
        Ticks ticks(c.ticked);
        EXPECT_EQ(c.wizard->asksBeforeTicking(c.item, ticks), c.asks) << c.wizard->getName() << " " << c.item;
    }
}

// Hand-over must follow the item numbers and not the age of the operations. With the newer backup
// placed after the older wipe, the image would be taken from a card that is already wiped.
TEST_F(WizardControllerTest, OperationsReachTheManagerInItemOrderAfterUntickAndRetick) {
    TestFinder finder;
    OperationManager manager(finder);
    WizardControllerRepair repair(volume);
    leaveList(repair, {0, 1});
    Operation* wipe = repair.getOperation(1);
    leaveList(repair, {1});  // the backup goes
    leaveList(repair, {0, 1});  // and comes back, newer than the wipe
    // Ids grow with creation, so this proves that the backup was made anew and that sorting by id
    // would give the wrong order.
    ASSERT_GT(repair.getOperation(0)->getId(), wipe->getId());
    EXPECT_EQ(repair.getOperation(1), wipe);

    TempFolder folder;
    // The backup needs an accepted image file before finish will hand anything over.
    ASSERT_EQ(repair.setBackupImage(folder.path + "/card.img", false), WizardControllerRepair::ImageCheck::Accepted);
    ASSERT_TRUE(repair.finish(manager));
    ASSERT_EQ(manager.getOperationCount(), 2);
    EXPECT_EQ(manager.getOperation(0)->getKind(), okRepairBackup);
    EXPECT_EQ(manager.getOperation(1)->getKind(), okRepairWipe);
    // After a successful hand-over the wizard holds no operations; they are now the manager's.
    EXPECT_EQ(heldItems(repair), std::set<int32_t>{});
}

// A page's settings live in the operation itself. Leaving the list again must therefore keep the
// same object for an item that stays ticked, as a new one would lose the 77.
TEST_F(WizardControllerTest, SettingsOfAnItemThatStaysTickedSurvive) {
    WizardControllerBenchmark wizard(disk, OperationDefaults());
    leaveList(wizard, {0, 1});
    auto* first = dynamic_cast<OperationPatternIO*>(wizard.getOperation(0));
    first->setMaxMB(77);
    leaveList(wizard, {0, 1, 4});
    EXPECT_EQ(wizard.getOperation(0), first);
    EXPECT_EQ(first->getMaxMB(), 77);
    // Item 2 was held by default, and the first leaving of the list without its tick dropped it.
    EXPECT_EQ(wizard.getOperation(2), nullptr);
}

TEST_F(WizardControllerTest, CancelLeavesTheManagerEmpty) {
    TestFinder finder;
    OperationManager manager(finder);
    WizardControllerBenchmark wizard(disk, OperationDefaults());
    leaveList(wizard, {0, 3, 5});
    wizard.nextPage();
    wizard.cancel();
    EXPECT_EQ(heldItems(wizard), std::set<int32_t>{});
    // After Cancel there is nothing to hand over, and finish still returns true: the result tells
    // that nothing was refused, not that something was added.
    EXPECT_TRUE(wizard.finish(manager));
    EXPECT_EQ(manager.getOperationCount(), 0);
}

TEST_F(WizardControllerTest, FormatIsOfferedOnVolumesOnly) {
    WizardControllerRepair onDisk(disk);
    WizardControllerRepair onVolume(volume);
    EXPECT_FALSE(onDisk.isItemEnabled(WizardControllerRepair::itemFormat));
    EXPECT_TRUE(onVolume.isItemEnabled(WizardControllerRepair::itemFormat));
    // The list reports item 2 as ticked although a whole disk does not offer it. Leaving the page
    // must ignore such a tick, so that no operation is made for it.
    leaveList(onDisk, {0, 2});
    EXPECT_EQ(heldItems(onDisk), std::set<int32_t>{0});
}

// A write unmounts first: a volume from its own mount points, a disk from
// those of all its volumes (a point shared by two listed once).
TEST_F(WizardControllerTest, MountPointsToUnmountCoverTheDiskAndItsVolumes) {
    TestDevice second{"LD:card2", Devices::dcLogical, "/nonexistent/card2", 512, 4000};
    TestDevice bare{"LD:card3", Devices::dcLogical, "/nonexistent/card3", 512, 4000};
    volume.addMountPoint("/media/card");
    volume.addMountPoint("/mnt/bind");
    second.addMountPoint("/media/card2");
    second.addMountPoint("/mnt/bind");
    disk.addVolume(&volume);
    disk.addVolume(nullptr);  // a volume the lists leave out
    disk.addVolume(&second);
    // Points come in the order they are first met, volume by volume. For the disk, "/mnt/bind"
    // stands before "/media/card2" because the first volume already names it.
    const struct {
        TestDevice* device;
        std::vector<std::string> points;
    } cases[] = {
        {&volume, {"/media/card", "/mnt/bind"}},
        {&disk, {"/media/card", "/mnt/bind", "/media/card2"}},
        {&bare, {}},
    };
    for (const auto& test : cases) {
        WizardControllerRepair wizard(*test.device);
        EXPECT_EQ(wizard.getMountPointsToUnmount(), test.points) << test.device->getIdentifier();
    }
}

// Items 0, 1 and 3 give pages 1, 2 and 4. The backup and restore pages hold the user back until
// they have an image, each for itself.
TEST_F(WizardControllerTest, RepairPagesNeedAnAcceptedImage) {
    TempFolder folder;
    WizardControllerRepair wizard(volume);
    Ticks ticks({0, 1, 3});
    wizard.setListPage(&ticks);
    wizard.nextPage();
    wizard.leavePage(0);
    EXPECT_EQ(wizard.getPageIndex(), 1);
    EXPECT_FALSE(wizard.canAdvance());
    const std::string image = folder.path + "/card.img";
    ASSERT_EQ(wizard.setBackupImage(image, false), WizardControllerRepair::ImageCheck::Accepted);
    EXPECT_TRUE(wizard.canAdvance());
    wizard.nextPage();
    wizard.nextPage();
    EXPECT_EQ(wizard.getPageIndex(), 4);
    EXPECT_TRUE(wizard.isLastPage());
    EXPECT_FALSE(wizard.canAdvance());
    // Preparing the page proposes the backup's image for the restore. The file does not exist yet,
    // but the backup comes earlier in item order and will have written it by then.
    wizard.prepareRestorePage();
    EXPECT_EQ(wizard.getRestore()->getFileName(), image);
    EXPECT_TRUE(wizard.canAdvance());
}

TEST_F(WizardControllerTest, ImagesAreCheckedAgainstTheCard) {
    using Check = WizardControllerRepair::ImageCheck;
    // The card's file system is the one of /dev/shm, a block node in /tmp stands for it.
    TempFolder folder("/dev/shm"), mounted, elsewhere;
    struct stat info {}, other {};
    ASSERT_EQ(::stat(folder.path.c_str(), &info), 0);
    ASSERT_EQ(::stat(elsewhere.path.c_str(), &other), 0);
    // Were both folders on one file system, the folder meant to lie off the card would count as on
    // it, and the cases below would prove nothing.
    if (info.st_dev == other.st_dev) GTEST_SKIP() << "/dev/shm and /tmp share their file system";
    const std::string node = elsewhere.path + "/node";
    // A file's st_dev names the device that holds its file system. A node with that same number
    // makes everything under /dev/shm count as stored on the card. Making a block node needs root
    // rights.
    ASSERT_EQ(::mknod(node.c_str(), S_IFBLK | 0600, info.st_dev), 0);
    TestDevice card("PD:card", Devices::dcPhysical, node, 512, 4096);
    TestDevice cardVolume("LD:card1", Devices::dcLogical, "/nonexistent/card1", 512, 4000);
    // This folder really lies in /tmp, so the device number does not give it away; only the
    // volume's recorded mount point can show that it belongs to the card.
    cardVolume.addMountPoint(mounted.path);
    card.addVolume(&cardVolume);
    const std::string existing = elsewhere.path + "/old.img";
    std::ofstream(existing) << "image";

    WizardControllerRepair wizard(card);
    leaveList(wizard, {0, 3});
    struct Case {
        std::string path;
        bool agreed;
        Check backup;
        bool overwrite;
    };
    // Agreement to overwrite helps only against an existing file and never against a place on the
    // card, even where the folder does not exist yet or the path is the card's own node. The order
    // counts: the last row shows that the overwrite flag from the row before does not carry over
    // to a new file.
    const Case cases[] = {
        {folder.path + "/new.img", false, Check::OnDevice, false},
        {mounted.path + "/sub/new.img", true, Check::OnDevice, false},
        {node, true, Check::OnDevice, false},
        {"", false, Check::Empty, false},
        {existing, false, Check::Exists, false},
        {existing, true, Check::Accepted, true},
        {elsewhere.path + "/new.img", false, Check::Accepted, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wizard.setBackupImage(c.path, c.agreed), c.backup) << c.path;
        EXPECT_EQ(wizard.getBackup()->getOverwriteExisting(), c.overwrite) << c.path;
        // A refused choice leaves an empty name, so an image accepted earlier cannot stay in use
        // by mistake.
        EXPECT_EQ(wizard.getBackup()->getFileName(), c.backup == Check::Accepted ? c.path : "") << c.path;
    }
    EXPECT_EQ(wizard.setRestoreImage(elsewhere.path + "/none.img"), Check::Missing);
    EXPECT_EQ(wizard.setRestoreImage(elsewhere.path), Check::Missing);  // a folder
    EXPECT_EQ(wizard.setRestoreImage(existing), Check::Accepted);
    // This file does not exist, unlike a normal source for a restore. It is taken because the last
    // case of the loop made it the backup's target.
    EXPECT_EQ(wizard.setRestoreImage(elsewhere.path + "/new.img"), Check::Accepted);  // the backup's
    std::ofstream(mounted.path + "/on-card.img") << "image";
    EXPECT_EQ(wizard.setRestoreImage(mounted.path + "/on-card.img"), Check::OnDevice);
    // A backup that slipped through is not handed over.
    TestFinder finder;
    OperationManager manager(finder);
    wizard.setRestoreImage(existing);
    // Setting the name on the operation itself goes around the check in setBackupImage. finish
    // must check again, and it then hands over nothing at all, not even the restore with its valid
    // image.
    wizard.getBackup()->setFileName(folder.path + "/new.img");
    EXPECT_FALSE(wizard.finish(manager));
    EXPECT_EQ(manager.getOperationCount(), 0);
    // The answer belongs to the device asked about: a path is not on a volume that has neither its
    // storage nor its mount point.
    EXPECT_FALSE(isPathOnDevice(elsewhere.path + "/x", volume));
}

// A backup image reached onto the card by every way a user has without naming
// it (relative paths, links, bind mounts, FUSE volumes and loop devices of
// images on its volume, its own bytes through a second loop device): refused
// as on the card, before anything is made; a folder off the card is taken.
// Root only: the card is an ext2 volume on a loop device.
TEST(BackupImagePlaceTest, EveryWayOntoTheCardIsRefused) {
    using Check = WizardControllerRepair::ImageCheck;
    // Objects are destroyed in reverse order, so the user mounts go first, then the volume they
    // lead to, and the folder holding both last. Keep the declarations in this order.
    ScratchFolder work;
    PrivateVolume mounted(work / "card.img", work / "card", 16 << 20);
    if (!mounted.ok()) GTEST_SKIP() << mounted.why();
    // As the program lists it: the disk, and its whole-card volume, mounted.
    TestDevice card("PD:card", Devices::dcPhysical, mounted.node(), 512, (16 << 20) / 512);
    TestDevice cardVolume("LD:card", Devices::dcLogical, mounted.node(), 512, (16 << 20) / 512);
    cardVolume.addMountPoint(mounted.path());
    card.addVolume(&cardVolume);
    UserMounts mounts(work / "mounts");
    const std::vector<UserMounts::Folder> ways = mounts.ontoVolume(mounted.path(), work / "card.img");
    WizardControllerRepair wizard(card);
    leaveList(wizard, {0, 3});
    for (const UserMounts::Folder& way : ways) {
        SCOPED_TRACE(way.how + ": " + way.path);
        const std::string image = way.path + "/backup.img";
        EXPECT_TRUE(isPathOnDevice(image, card));
        // Overwriting is agreed to here, so the refusal can only come from the place.
        EXPECT_EQ(wizard.setBackupImage(image, true), Check::OnDevice);
        // The folder is still missing afterwards, so the check must work out the place from the
        // parts of the path that exist, without creating any.
        EXPECT_FALSE(fs::exists(way.path));
    }
    // The scratch folder holds the card's image file, yet it is not on the card itself.
    EXPECT_FALSE(isPathOnDevice(work / "backup.img", card));
    EXPECT_EQ(wizard.setBackupImage(work / "backup.img", false), Check::Accepted);
}

// A folder whose storage cannot be told (a view whose server names nothing
// that stores its files: its source moved away) may lie on the card: the
// image is taken there only once the user agreed, the operations carry the
// agreement to their start, and the wizard's choice asks before anything.
TEST(BackupImagePlaceTest, APlaceThatCannotBeToldIsTakenOnlyWhenAgreed) {
    using Check = WizardControllerRepair::ImageCheck;
    if (UserMounts::passThroughServer().empty()) GTEST_SKIP() << "built without the pass-through FUSE helper";
    ScratchFolder work;
    PrivateVolume mounted(work / "card.img", work / "card", 8 << 20);
    if (!mounted.ok()) GTEST_SKIP() << mounted.why();
    TestDevice card("PD:card", Devices::dcPhysical, mounted.node(), 512, (8 << 20) / 512);
    { std::ofstream(work / "source.img") << "served"; }
    UserMounts mounts(work / "mounts");
    const std::string view = mounts.view("a one-file view", work.path(), "source.img", "mounts/view");
    ASSERT_FALSE(view.empty());
    // The view is set up first and its source moved afterwards, so the name the server knows no
    // longer leads to a file and the storage behind the view cannot be found.
    fs::rename(work / "source.img", work / "moved.img");
    const std::string image = view + "/backup.img";
    EXPECT_EQ(placeOfPath(image, card), PathPlace::untold);

    WizardControllerRepair wizard(card);
    leaveList(wizard, {0, 3});
    // An untold place is neither accepted nor treated as on the card; it gets its own answer, and
    // the name stays empty until the user agrees.
    EXPECT_EQ(wizard.setBackupImage(image, false), Check::Untold);
    EXPECT_EQ(wizard.getBackup()->getFileName(), "");
    // The second argument agrees to overwriting and the third to the untold place; the one does
    // not stand for the other.
    EXPECT_EQ(wizard.setBackupImage(image, false, true), Check::Accepted);
    EXPECT_EQ(wizard.getBackup()->getFileName(), image);
    EXPECT_TRUE(wizard.getBackup()->isUntoldPlaceAgreed());
    wizard.prepareRestorePage();
    EXPECT_TRUE(wizard.getRestore()->isUntoldPlaceAgreed()) << "the restore reads the backup's image";
    // Agreement is given per choice. The restore had inherited it from the backup, but choosing
    // the same image anew without agreeing asks again and clears the flag.
    EXPECT_EQ(wizard.setRestoreImage(image), Check::Untold);
    EXPECT_FALSE(wizard.getRestore()->isUntoldPlaceAgreed());

    // A place shown on the card stays refused, agreed or not.
    EXPECT_EQ(wizard.setBackupImage(mounted.path() + "/backup.img", false, true), Check::OnDevice);
    EXPECT_FALSE(wizard.getBackup()->isUntoldPlaceAgreed());

    // Through the page's workflow: asked first, and a No takes nothing.
    wizard.setBackupImage(std::string(), false);
    ImageFileChoice choice(wizard, *wizard.getBackup());
    EXPECT_TRUE(choice.isPlaceUntold(image));
    EXPECT_FALSE(choice.isPlaceUntold(work / "backup.img"));
    EXPECT_EQ(choice.choose(image, false), ImageFileChoice::Outcome::Untold);
    EXPECT_EQ(wizard.getBackup()->getFileName(), "");
    EXPECT_EQ(choice.choose(image, false, true), ImageFileChoice::Outcome::Accepted);
    EXPECT_TRUE(wizard.getBackup()->isUntoldPlaceAgreed());
    EXPECT_TRUE(ScratchFolder::read(work / "moved.img") == "served") << "nothing made while asking";
}

// Each case sets one value, and the other three must keep their defaults of 50 percent, 200 MB, 30
// seconds and 32 blocks. Numbers out of range go to the nearest limit: blocks to 1 or 1024,
// percent to 0 or 99, MB to 1 or 5000. A value of the wrong type, such as the text "8", is not
// converted and leaves the default.
TEST(OperationDefaultsTest, DefinitionValuesAreValidatedAndClamped) {
    struct Case {
        const char* name;
        Variant value;
        int32_t percent, maxMB, seconds;
        uint32_t blocks;
    };
    const Case cases[] = {
        {"Missing", Variant(int32_t(1)), 50, 200, 30, 32},
        {"BlocksPerOperation", Variant(int32_t(-1)), 50, 200, 30, 1},
        {"BlocksPerOperation", Variant(int32_t(100)), 50, 200, 30, 64},
        {"BlocksPerOperation", Variant(int32_t(1 << 30)), 50, 200, 30, 1024},
        {"BlocksPerOperation", Variant(std::string("8")), 50, 200, 30, 32},
        {"BenchmarkStartPositionPercent", Variant(int32_t(25)), 25, 200, 30, 32},
        {"BenchmarkStartPositionPercent", Variant(int32_t(-1)), 0, 200, 30, 32},
        {"BenchmarkStartPositionPercent", Variant(int32_t(100)), 99, 200, 30, 32},
        {"BenchmarkMaxMB", Variant(int32_t(0)), 50, 1, 30, 32},
        {"BenchmarkMaxMB", Variant(int32_t(99999)), 50, 5000, 30, 32},
        {"BenchmarkMaxSeconds", Variant(int32_t(-5)), 50, 200, 1, 32},
    };
    TestDevice disk("PD:card", Devices::dcPhysical, "/nonexistent", 512, 4096);
    for (const Case& c : cases) {
        Group root("root");
        // The values are read from the group OperationDefaults inside Settings; an unknown name
        // there changes nothing.
        root.addGroup("Settings")->addGroup("OperationDefaults")->addValue(c.name, c.value);
        const OperationDefaults defaults = OperationDefaults::load(root);
        EXPECT_EQ(defaults.startPositionPercent, c.percent) << c.name;
        EXPECT_EQ(defaults.maxMB, c.maxMB) << c.name;
        EXPECT_EQ(defaults.maxSeconds, c.seconds) << c.name;
        EXPECT_EQ(defaults.blocksPerOperation, c.blocks) << c.name;

        WizardControllerBenchmark wizard(disk, defaults);
        // Item 0 is ticked by default, so its operation can be read at once, without a list page.
        // This shows that the loaded values reach the operations and not only the defaults object.
        auto* pass = dynamic_cast<OperationPatternIO*>(wizard.getOperation(0));
        EXPECT_EQ(pass->getStartPositionPercent(), c.percent) << c.name;
        EXPECT_EQ(pass->getMaxMB(), c.maxMB) << c.name;
        EXPECT_EQ(pass->getBlocksPerOperation(), c.blocks) << c.name;
    }
}
