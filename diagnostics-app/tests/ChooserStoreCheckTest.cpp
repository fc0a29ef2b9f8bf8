// Whether the toolkit's file chooser may open, without windows: the cards
// worked on (operations not ended, the wizard's card) and whether one of the
// chooser's folders, as the environment names them, lies on one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../diagnostics-ops/tests/TestDevices.h"
#include "diagnosticsapp/ChooserStoreCheck.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "platform/UserFolders.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"

namespace {

// In any order; a card found twice counts twice.
std::multiset<const QZMDevice*> asSet(const std::vector<const QZMDevice*>& cards) {
    return {cards.begin(), cards.end()};
}

// Two cards, each a disk with one mounted volume (the mount points are plain
// folders: a path below one counts as on it), and a volume of its own.
class ChooserStoreCheckTest : public ::testing::Test {
protected:
    ChooserStoreCheckTest() {
        for (const char* name : {"card", "other"}) std::filesystem::create_directories(scratch / name);
        card.addVolume(&cardVolume);
        cardVolume.addMountPoint(scratch / "card");
        other.addVolume(&otherVolume);
        otherVolume.addMountPoint(scratch / "other");
    }
    // An operation on `device` in `state`, queued in `manager`.
    static void queue(OperationManager& manager, const std::string& device, OperationState state) {
        auto operation = std::make_unique<OperationBackup>(device);
        OperationStatus status;
        status.state = state;
        operation->setStatus(status);
        manager.addOperation(std::move(operation));
    }

    ScratchFolder scratch;
    TestDevice card{"PD:card", Devices::dcPhysical, "/nonexistent/card", 512, 4096};
    TestDevice cardVolume{"LD:card1", Devices::dcLogical, "/nonexistent/card1", 512, 4000};
    TestDevice other{"PD:other", Devices::dcPhysical, "/nonexistent/other", 512, 4096};
    TestDevice otherVolume{"LD:other1", Devices::dcLogical, "/nonexistent/other1", 512, 4000};
};

// Queued and running operations count, ended ones do not (they do among the
// run's cards); a card that is gone is left out; the wizard's card counts
// although nothing of it is queued yet.
TEST_F(ChooserStoreCheckTest, CardsOfOperationsNotEndedAndOfTheWizardAreWorkedOn) {
    TestFinder finder;
    const char* const disks[] = {"PD:pending", "PD:running", "PD:finalizing", "PD:done", "PD:failed", "PD:notrun"};
    std::vector<const QZMDevice*> devices;
    for (const char* identifier : disks)
        devices.push_back(&finder.add(std::make_unique<TestDevice>(identifier, Devices::dcPhysical, "/nonexistent",
                                                                   512, 4096)));
    const QZMDevice* volume =
        &finder.add(std::make_unique<TestDevice>("LD:volume", Devices::dcLogical, "/nonexistent", 512, 4000));
    OperationManager manager(finder);
    EXPECT_TRUE(cardsWorkedOn(manager, finder, nullptr).empty());

    const OperationState states[] = {osPending, osRunning, osFinalizing, osCompleted, osFailed, osNotRun};
    for (size_t i = 0; i < std::size(disks); ++i) queue(manager, disks[i], states[i]);
    queue(manager, "LD:volume", osInitializing);
    queue(manager, "PD:pending", osPending);  // the same card twice
    queue(manager, "PD:gone", osPending);
    const std::multiset<const QZMDevice*> expected{devices[0], devices[1], devices[2], volume};
    EXPECT_EQ(asSet(cardsWorkedOn(manager, finder, nullptr)), expected);

    EXPECT_EQ(asSet(cardsWorkedOn(manager, finder, &card)),
              (std::multiset<const QZMDevice*>{devices[0], devices[1], devices[2], volume, &card}));
    EXPECT_EQ(asSet(cardsWorkedOn(manager, finder, volume)), expected);

    // The run's cards: ended operations too.
    std::multiset<const QZMDevice*> ofRun(devices.begin(), devices.end());
    ofRun.insert(volume);
    EXPECT_EQ(asSet(cardsOfRun(manager, finder)), ofRun);
}

// The configuration, data or cache folder, set or below the home folder, on
// a card worked on (on its volume, or reached through a link) bars the
// chooser; the same folders on a card nothing works on, or elsewhere, do not.
TEST_F(ChooserStoreCheckTest, AnyOfTheChoosersFoldersOnACardWorkedOnIsFound) {
    const std::string elsewhere = scratch / "home";
    std::filesystem::create_directory_symlink(scratch / "card", scratch / "link");
    struct Case {
        const char* name;
        std::string config, data, cache, home;
        std::vector<const QZMDevice*> cards;
        std::string found;
    };
    const std::string onCard = scratch / "card";
    const Case cases[] = {
        {"nothing on the card", elsewhere + "/c", elsewhere + "/d", elsewhere + "/k", elsewhere, {&card}, ""},
        {"configuration", onCard + "/config", elsewhere + "/d", elsewhere + "/k", elsewhere, {&card}, onCard + "/config"},
        {"data", elsewhere + "/c", onCard + "/data", elsewhere + "/k", elsewhere, {&card}, onCard + "/data"},
        {"cache through a link", elsewhere + "/c", elsewhere + "/d", scratch / "link/cache", elsewhere, {&card},
         scratch / "link/cache"},
        {"cache below the home folder", elsewhere + "/c", elsewhere + "/d", "", onCard + "/home", {&card},
         onCard + "/home/.cache"},
        {"the card's volume worked on", onCard + "/config", elsewhere + "/d", elsewhere + "/k", elsewhere,
         {&cardVolume}, onCard + "/config"},
        {"another card worked on", onCard + "/config", onCard + "/data", "", onCard, {&other}, ""},
        {"no card worked on", onCard + "/config", onCard + "/data", "", onCard, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment home("HOME", c.home.c_str());
        ScopedEnvironment config("XDG_CONFIG_HOME", c.config.c_str());
        ScopedEnvironment data("XDG_DATA_HOME", c.data.c_str());
        ScopedEnvironment cache("XDG_CACHE_HOME", c.cache.c_str());
        EXPECT_EQ(folderOnCards(Platform::chooserStoreFolders(), c.cards), c.found);
    }
    // Asking makes nothing.
    EXPECT_FALSE(std::filesystem::exists(onCard + "/config"));
    EXPECT_FALSE(std::filesystem::exists(onCard + "/home"));
}

}  // namespace
