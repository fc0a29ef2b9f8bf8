// A card that stops answering, attached beside the machine's other devices:
// a refresh does not wait for it, shows it as not answering, and reads it
// again only once the read that waited has ended.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/MediaBeneath.h"
#include "devices/MediumIdentity.h"
#include "devices/PartitionPresence.h"
#include "devices/PhysicalDevice.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UnreadableLoopDevice.h"

namespace {

const Devices::PhysicalDevice* diskAt(const Devices::DeviceManager& manager, const std::string& node) {
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i) {
        const Devices::PhysicalDevice* disk = manager.getPhysicalDevice(i);
        if (node == disk->getUniquePath()) return disk;
    }
    return nullptr;
}

const Devices::LogicalDevice* volumeAt(const Devices::DeviceManager& manager, const std::string& node) {
    for (uint32_t i = 0; i < manager.getLogicalDeviceCount(); ++i) {
        const Devices::LogicalDevice* volume = manager.getLogicalDevice(i);
        if (node == volume->getUniquePath()) return volume;
    }
    return nullptr;
}

// A child process that does `work` and ends.
pid_t childDoing(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    return child;
}

// The child's wait status once it has ended, if it ends within 15 s.
std::optional<int> endedWithin15s(pid_t child) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (::waitpid(child, &status, WNOHANG) != child) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
}

struct Read {
    const char* name;
    std::function<void()> read;
};

#ifdef UNREADABLE_IMAGE_FS
// Each read made in a process of its own ends, and that process with it,
// while `card` hangs; the card is released where one does not.
void expectEachEnds(const std::vector<Read>& reads, UnreadableLoopDevice& card) {
    for (const Read& read : reads) {
        const pid_t child = childDoing(read.read);
        ASSERT_GE(child, 0);
        const std::optional<int> status = endedWithin15s(child);
        EXPECT_TRUE(status) << "the process that made " << read.name << " did not end while the card hung";
        if (!status) {
            card.release();
            ::waitpid(child, nullptr, 0);
            return;
        }
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read.name;
    }
}
#endif

double secondsOfRefresh(Devices::DeviceManager& manager) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(manager.refresh(), resOK);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A 16 MiB FAT card "SLOWCARD" made in a folder of its own: `image`.
class NotAnsweringCard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ShellCommand::haveTool("mkfs.vfat") && !ShellCommand::haveTool("/usr/sbin/mkfs.vfat"))
            GTEST_SKIP() << "dosfstools is not installed";
        image = dir.path() + "/card.img";
        ASSERT_EQ(ShellCommand::run("truncate -s 16M " + ShellCommand::quote(image) +
                                    " && PATH=\"$PATH:/usr/sbin\" mkfs.vfat -n SLOWCARD " + ShellCommand::quote(image) +
                                    " >/dev/null")
                      .exitCode,
                  0);
    }

    DevicesTest::TempDir dir;
    std::string image;
};

TEST_F(NotAnsweringCard, ARefreshDoesNotWaitForACardThatStoppedAnswering) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    // The machine's other disks first: one of another program's that does
    // not answer either costs a refresh its time limit, once.
    std::unique_ptr<Devices::DeviceManager> manager = Devices::DeviceManager::create();
    manager->refresh();

    // Every read of its first 64 KiB, where the superblocks are, waits.
    UnreadableLoopDevice card(UNREADABLE_IMAGE_FS, image, 0, 64 * 1024, UnreadableImage::Fault::hang);
    if (card.node().empty()) GTEST_SKIP() << card.skipReason();

    // The probe's time limit, not the card, sets how long the first refresh
    // takes; the next ones do not read the card at all.
    EXPECT_LT(secondsOfRefresh(*manager), 5.0);
    const Devices::PhysicalDevice* disk = diskAt(*manager, card.node());
    ASSERT_NE(disk, nullptr) << card.node() << " is not listed";
    EXPECT_TRUE(disk->isReady());
    EXPECT_FALSE(disk->isAnswering());
    EXPECT_LT(secondsOfRefresh(*manager), 5.0);
    disk = diskAt(*manager, card.node());
    ASSERT_NE(disk, nullptr);
    EXPECT_FALSE(disk->isAnswering());

    // Once the card answers, the read that waited ends and the next refresh
    // reads the card: its volume and label show.
    card.release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const Devices::LogicalDevice* volume = nullptr;
    do {
        manager->refresh();
        disk = diskAt(*manager, card.node());
        volume = volumeAt(*manager, card.node());
    } while ((volume == nullptr || disk == nullptr || !disk->isAnswering()) &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_NE(disk, nullptr);
    EXPECT_TRUE(disk->isAnswering());
    ASSERT_NE(volume, nullptr) << "the card's volume is not listed once it answers";
    EXPECT_TRUE(volume->isAnswering());
    EXPECT_STREQ(volume->getVolumeLabel(), "SLOWCARD");
#endif
}

// The place of a volume is read right before an operation runs on it, also
// on the card program's window thread: a card that stopped answering leaves
// its file system unknown within the probe's time limit, and is probed again
// once it answers.
TEST_F(NotAnsweringCard, AVolumesPlaceIsReadWithoutWaitingForIt) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    UnreadableLoopDevice card(UNREADABLE_IMAGE_FS, image, 0, 64 * 1024, UnreadableImage::Fault::hang);
    if (card.node().empty()) GTEST_SKIP() << card.skipReason();
    const auto start = std::chrono::steady_clock::now();
    const Devices::VolumePlace hung = Devices::readVolumePlace(card.node());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_FALSE(hung.fileSystemKnown);

    card.release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Devices::VolumePlace answered;
    do {
        answered = Devices::readVolumePlace(card.node());
    } while (!answered.fileSystemKnown && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(answered.fileSystemKnown);
    EXPECT_EQ(answered.fileSystemType, "vfat");
#endif
}

// A process that listed the devices, or read a volume's place, while the card
// did not answer ends at once: the read that waits holds neither its exit nor
// its last close of the card (which waits for the page that read was to fill).
TEST_F(NotAnsweringCard, AProcessThatReadItEndsWhileTheReadWaits) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    UnreadableLoopDevice card(UNREADABLE_IMAGE_FS, image, 0, 64 * 1024, UnreadableImage::Fault::hang);
    if (card.node().empty()) GTEST_SKIP() << card.skipReason();
    const std::string node = card.node();
    expectEachEnds({{"a refresh of the device lists", [] { Devices::DeviceManager::create()->refresh(); }},
                    {"a read of the volume's place", [node] { Devices::readVolumePlace(node); }}},
                   card);
#endif
}

// Another program's loop device being detached while a read of its file
// hangs: until that read ends, an open of its node waits in the kernel where
// not even SIGKILL ends it. A walk of what stores a folder asks every loop
// device for its file, a refresh lists it, and each ends at once, as does a
// read of its medium's identity.
TEST_F(NotAnsweringCard, ReadsBesideALoopDeviceBeingDetachedOverAHangingFileEnd) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    UnreadableLoopDevice card(UNREADABLE_IMAGE_FS, image, 0, 64 * 1024, UnreadableImage::Fault::hang);
    if (card.node().empty()) GTEST_SKIP() << card.skipReason();
    const std::string node = card.node();
    // A reader of the hanging range, then the detach, which waits for its
    // close; killed, the reader's last close of the device waits for the read
    // that hangs, and every open of the node with it.
    const pid_t reader = childDoing([node] {
        char block[4096];
        const int fd = ::open(node.c_str(), O_RDONLY);
        if (fd >= 0) (void)!::read(fd, block, sizeof block);
    });
    ASSERT_GE(reader, 0);
    const std::string inflight = "/sys/block/" + node.substr(5) + "/inflight";
    const auto readStarted = [&inflight] {
        std::ifstream in(inflight);
        long reads = 0;
        return in >> reads && reads > 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!readStarted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(ShellCommand::run("losetup -d " + ShellCommand::quote(node)).exitCode, 0);
    ::kill(reader, SIGKILL);
    // (Its close under way or not yet: the walk must end either way.)
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::string folder = dir.path();
    expectEachEnds({{"a walk of what stores a folder", [folder] { Devices::findMediaBeneath(folder); }},
                    {"a refresh of the device lists", [] { Devices::DeviceManager::create()->refresh(); }},
                    {"a read of the medium's identity", [node] { Devices::readMediumIdentity(node); }}},
                   card);
    card.release();
    ::waitpid(reader, nullptr, 0);
#endif
}

// Another program's card answering every read, each only after 400 ms: each
// answer tells it answers, yet a refresh (made on a program's window thread)
// waits for it a few seconds at most, and lists it.
TEST_F(NotAnsweringCard, ARefreshWaitsForAVerySlowCardOnlyAFewSeconds) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    UnreadableLoopDevice card(UNREADABLE_IMAGE_FS, image, 0, 16u << 20, 0, 400);
    if (card.node().empty()) GTEST_SKIP() << card.skipReason();
    std::unique_ptr<Devices::DeviceManager> manager = Devices::DeviceManager::create();
    // The first limit of each probe and the shared budget, with room for a
    // busy machine; without the budget a probe is waited for up to 30 s.
    EXPECT_LT(secondsOfRefresh(*manager), 15.0);
    EXPECT_NE(diskAt(*manager, card.node()), nullptr) << card.node() << " is not listed";
    card.release();
#endif
}

// A healthy slow card, every read answered after 30 ms: a probe of many reads
// takes longer than the limit of one read, and the card is still answering,
// its volume and label listed, its file system known.
TEST_F(NotAnsweringCard, ASlowCardThatAnswersEveryReadIsAnswering) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    UnreadableLoopDevice card(UNREADABLE_IMAGE_FS, image, 0, 16u << 20, 0, 30);
    if (card.node().empty()) GTEST_SKIP() << card.skipReason();

    const Devices::VolumePlace place = Devices::readVolumePlace(card.node());
    EXPECT_TRUE(place.fileSystemKnown);
    EXPECT_EQ(place.fileSystemType, "vfat");
    std::unique_ptr<Devices::DeviceManager> manager = Devices::DeviceManager::create();
    EXPECT_EQ(manager->refresh(), resOK);
    const Devices::PhysicalDevice* disk = diskAt(*manager, card.node());
    ASSERT_NE(disk, nullptr) << card.node() << " is not listed";
    EXPECT_TRUE(disk->isAnswering());
    const Devices::LogicalDevice* volume = volumeAt(*manager, card.node());
    ASSERT_NE(volume, nullptr) << "the slow card's volume is not listed";
    EXPECT_TRUE(volume->isAnswering());
    EXPECT_STREQ(volume->getVolumeLabel(), "SLOWCARD");
#endif
}


// Most of a machine's loop devices are bound to nothing: a walk of the storage
// beneath a folder asks none of them (the ask of a bound one whose file is out
// of reach runs in a child process, which a SIGCHLD tells).
std::atomic<int> childrenEnded{0};

TEST_F(NotAnsweringCard, AWalkAsksNoLoopDeviceBoundToNothing) {
    if (::geteuid() != 0 || !ShellCommand::haveTool("losetup")) GTEST_SKIP() << "loop devices need root and losetup";
    // The first free one (its node made where missing).
    const ShellCommand::Result free = ShellCommand::run("losetup -f");
    if (free.exitCode != 0 || free.output.find("/dev/loop") != 0) GTEST_SKIP() << "no free loop device";
    // Another program's loop device whose file was deleted, or lies out of
    // reach here (on a mount of another namespace), is asked, rightly.
    const auto boundOutOfReach = [] {
        for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block")) {
            std::ifstream in(entry.path() / "loop/backing_file");
            std::string backing;
            std::getline(in, backing);
            std::error_code error;
            if (!backing.empty() && (backing.ends_with("(deleted)") || !std::filesystem::exists(backing, error)))
                return entry.path().filename().string();
        }
        return std::string();
    };
    if (const std::string other = boundOutOfReach(); !other.empty())
        GTEST_SKIP() << other << " is bound to a file out of reach";
    struct sigaction counting {}, before {};
    counting.sa_handler = [](int) { ++childrenEnded; };
    sigemptyset(&counting.sa_mask);
    counting.sa_flags = SA_RESTART;
    ASSERT_EQ(::sigaction(SIGCHLD, &counting, &before), 0);
    childrenEnded = 0;
    const Devices::MediaBeneath media = Devices::findMediaBeneath(dir.path());
    // A child asked late would end within the walk's limit of one ask.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int ended = childrenEnded;
    ::sigaction(SIGCHLD, &before, nullptr);
    EXPECT_FALSE(media.devices.empty());
    if (const std::string other = boundOutOfReach(); !other.empty())
        GTEST_SKIP() << other << " was bound to a file out of reach during the walk";
    EXPECT_EQ(ended, 0) << "a walk beside the free " << free.output << " ran a child process";
}

}  // namespace
