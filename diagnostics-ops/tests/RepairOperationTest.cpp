// Backup, restore, wipe and format, over image files and loop devices.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "OperationFactory.h"
#include "TestDevices.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationFormat.h"
#include "diagnosticsops/OperationManager.h"
#include "diagnosticsops/OperationWipe.h"
#include "diagnosticsops/VolumeDismounter.h"
#include "framework/TranslationVariables.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/SlowImage.h"
#include "testsupport/TmpfsMount.h"

namespace {

using TestSupport::randomBytes;

using ShellCommand::quote;

class RepairOperationTest : public ::testing::Test {
protected:
    OperationStatus run(std::unique_ptr<Operation> operation) {
        return runAlone(finder, std::move(operation), &listener);
    }
    // Runs the operation alone and gives its variables at the end.
    Translation::Variables runForVariables(std::unique_ptr<Operation> operation) {
        Operation* raw = operation.get();
        OperationManager manager(finder);
        manager.addOperation(std::move(operation));
        manager.start();
        runToEnd(manager);
        Translation::Variables variables;
        raw->exportProperties(variables);
        exportOperationStatus(raw->getStatus(), variables);
        return variables;
    }
    TestDevice& addDevice(const std::string& id, const std::string& path, uint64_t blocks, uint32_t blockSize = 512,
                          Devices::EDeviceClass deviceClass = Devices::dcPhysical) {
        return finder.add(std::make_unique<TestDevice>(id, deviceClass, path, blockSize, blocks));
    }
    std::unique_ptr<OperationBackup> backup(const std::string& device, const std::string& file, bool overwrite = false) {
        auto operation = std::make_unique<OperationBackup>(device);
        operation->setFileName(file);
        operation->setOverwriteExisting(overwrite);
        return operation;
    }
    std::unique_ptr<OperationRestore> restore(const std::string& device, const std::string& file) {
        auto operation = std::make_unique<OperationRestore>(device);
        operation->setFileName(file);
        return operation;
    }
    // The variables of a cancelled format once it no longer tells the card as
    // still taking its writes (or after `rounds` updates of 10 ms).
    static Translation::Variables settledWords(OperationManager& manager, Operation& format, int rounds) {
        Translation::Variables told;
        for (int round = 0; round < rounds; ++round) {
            manager.update();
            told = Translation::Variables();
            format.exportProperties(told);
            if (told.get("OperationStoppedVolume") != "writing") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return told;
    }
    bool sameFiles(const std::string& a, const std::string& b) {
        if (ShellCommand::haveTool("cmp")) return ShellCommand::run("cmp " + quote(a) + " " + quote(b)).exitCode == 0;
        return ScratchFolder::read(a) == ScratchFolder::read(b);
    }

    ScratchFolder scratch;
    TestFinder finder;
    RecordingListener listener;
};

TEST_F(RepairOperationTest, BackupCopiesEveryBlockInChunks) {
    const std::string node = scratch.write("card.img", randomBytes(1025 * 512, 1));
    addDevice("PD:card", node, 1025);
    auto operation = backup("PD:card", scratch / "Backup.IMG");
    Translation::Variables variables;
    operation->exportProperties(variables);
    EXPECT_EQ(variables.get("OperationFileName"), scratch / "Backup.IMG");
    EXPECT_EQ(variables.get("OperationIOType"), "Read");
    const OperationStatus status = run(std::move(operation));
    EXPECT_EQ(status.state, osCompleted);
    EXPECT_FLOAT_EQ(status.progress, 1.0f);
    EXPECT_EQ(status.currentSector, 1025u);
    EXPECT_EQ(status.ioByteCount, 1025u * 512);
    EXPECT_TRUE(sameFiles(node, scratch / "Backup.IMG"));
}

TEST_F(RepairOperationTest, BackupReplacesAnExistingImageOnlyWhenChosen) {
    const std::string node = scratch.write("card.img", randomBytes(64 * 512, 2));
    addDevice("PD:card", node, 64);
    const std::string image = scratch.write("Backup.IMG", std::string(200 * 512, 'k'));
    const OperationStatus refused = run(backup("PD:card", image));
    EXPECT_EQ(refused.state, osFailed);
    EXPECT_EQ(refused.result, resAlreadyExists);
    EXPECT_EQ(ScratchFolder::read(image), std::string(200 * 512, 'k'));
    const OperationStatus chosen = run(backup("PD:card", image, true));
    EXPECT_EQ(chosen.state, osCompleted);
    EXPECT_TRUE(sameFiles(node, image));
    // Nothing is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) ++files;
    EXPECT_EQ(files, 2u);
}

// The image the user chose to replace is only replaced by a whole one: a
// backup that fails keeps it, and what it copied goes to the partial name.
TEST_F(RepairOperationTest, AFailedBackupKeepsTheImageItWasToReplace) {
    const std::string node = scratch.write("card.img", randomBytes(1500 * 512, 4));
    addDevice("PD:card", node, 3000);
    const std::string old = std::string(3000 * 512, 'o');
    const std::string image = scratch.write("old.IMG", old);
    auto operation = backup("PD:card", image, true);
    OperationBackup* raw = operation.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(operation));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(raw->getStatus().state, osFailed);
    EXPECT_EQ(ScratchFolder::read(image), old);
    EXPECT_EQ(raw->getFileName(), scratch / "old.partial.IMG");
    const std::string head = scratch.write("head.img", ScratchFolder::read(node));
    EXPECT_TRUE(sameFiles(raw->getFileName(), head));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) ++files;
    EXPECT_EQ(files, 4u) << "a temporary file was left";
}

// A name that is taken only by a link to a missing file: the backup must
// neither follow the link nor report the image as saved.
TEST_F(RepairOperationTest, BackupNeverFollowsALinkInItsName) {
    const std::string node = scratch.write("card.img", randomBytes(64 * 512, 5));
    addDevice("PD:card", node, 64);
    const std::string elsewhere = scratch / "elsewhere.IMG";
    const std::string image = scratch / "Backup.IMG";
    std::filesystem::create_symlink(elsewhere, image);
    const OperationStatus status = run(backup("PD:card", image));
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, resAlreadyExists);
    EXPECT_FALSE(std::filesystem::exists(elsewhere));
    EXPECT_TRUE(std::filesystem::is_symlink(image));
}

TEST_F(RepairOperationTest, BackupStopsAtTheFirstUnreadableBlock) {
    const std::string node = scratch.write("card.img", randomBytes(1500 * 512, 3));
    addDevice("PD:card", node, 3000);
    const std::string image = scratch / "Backup.IMG";
    const OperationStatus status = run(backup("PD:card", image));
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, resIncompleteIO);
    EXPECT_EQ(status.currentSector, 1500u);  // the blocks read before the card's end
    // The incomplete image never keeps the chosen name; a name already taken
    // by the user's file is passed over.
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_EQ(std::filesystem::file_size(scratch / "Backup.partial.IMG"), 1500u * 512);
    EXPECT_TRUE(sameFiles(scratch / "Backup.partial.IMG", node));

    scratch.write("Second.partial.IMG", "mine");
    auto second = backup("PD:card", scratch / "Second.IMG");
    OperationBackup* raw = second.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(second));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(raw->getFileName(), scratch / "Second.partial~2.IMG");
    // Where the card could not be read: from its end to the end of the chunk
    // that failed.
    Translation::Variables variables;
    raw->exportProperties(variables);
    EXPECT_EQ(variables.get("OperationFailedBlock"), "1500");
    EXPECT_EQ(variables.get("OperationFailedBlockCount"), "548");
    EXPECT_EQ(variables.get("OperationFailedOffset"), std::to_string(1500 * 512));
    EXPECT_EQ(std::filesystem::file_size(raw->getFileName()), 1500u * 512);
    EXPECT_EQ(ScratchFolder::read(scratch / "Second.partial.IMG"), "mine");
}

TEST_F(RepairOperationTest, RestoreRefusesAnImageOfAnotherSize) {
    const std::string node = scratch.write("card.img", std::string(100 * 512, 'd'));
    addDevice("PD:card", node, 100);
    struct Case { int64_t delta; ResultCode expected; };
    for (const Case c : {Case{-1, resEndOfFile}, Case{1, resOutOfSpace}, Case{-512 * 100, resEndOfFile}}) {
        const size_t size = static_cast<size_t>(100 * 512 + c.delta);
        const std::string image = scratch.write("r.IMG", std::string(size, 'i'));
        const Translation::Variables variables = runForVariables(restore("PD:card", image));
        EXPECT_EQ(variables.get("OperationStatusState"), "Failed") << c.delta;
        EXPECT_EQ(variables.get("OperationStatusResult"), ResultCodes::getName(c.expected)) << c.delta;
        // The image changed since it was chosen: its size now is told.
        EXPECT_EQ(variables.get("OperationImageSize"), std::to_string(size)) << c.delta;
        EXPECT_EQ(ScratchFolder::read(node), std::string(100 * 512, 'd'));
    }
    const Translation::Variables missing = runForVariables(restore("PD:card", scratch / "none.IMG"));
    EXPECT_EQ(missing.get("OperationStatusResult"), ResultCodes::getName(resNotFound));
    EXPECT_FALSE(missing.has("OperationImageSize"));
}

// A restore's and a wipe's time is the operation's own, from its start to its
// end: reading the image and making the random data count, not only the
// writes to the card. (On a memory file system the writes are no faster than
// the reads, so time that counted only them would be about half.)
TEST_F(RepairOperationTest, RestoreAndWipeTimeIsTheirWholeRun) {
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } folder{"/dev/shm/qzm-times-" + std::to_string(::getpid())};
    std::filesystem::create_directories(folder.path);
    const uint64_t bytes = 64 << 20;
    const std::string card = folder.path + "/card.img";
    const std::string image = folder.path + "/image.IMG";
    ASSERT_EQ(ShellCommand::run("truncate -s " + std::to_string(bytes) + " " + quote(card)).exitCode, 0);
    ASSERT_EQ(ShellCommand::run("head -c " + std::to_string(bytes) + " /dev/urandom > " + quote(image)).exitCode, 0);
    addDevice("PD:card", card, bytes / 512);
    std::vector<std::unique_ptr<Operation>> operations;
    operations.push_back(restore("PD:card", image));
    auto random = std::make_unique<OperationWipe>("PD:card");
    random->setMethod(wmRandom);
    operations.push_back(std::move(random));
    for (std::unique_ptr<Operation>& operation : operations) {
        SCOPED_TRACE(Operation::getKindName(operation->getKind()));
        Operation* raw = operation.get();
        uint64_t start = 0, end = 0;
        listener.onComplete = [&](const std::string&) {
            start = raw->getStartTime();
            end = raw->getEndTime();
        };
        const OperationStatus status = run(std::move(operation));
        listener.onComplete = nullptr;
        ASSERT_EQ(status.state, osCompleted);
        ASSERT_GT(end, start);
        EXPECT_LE(status.elapsed, end - start);
        EXPECT_GE(status.elapsed, (end - start) * 8 / 10) << status.elapsed << " of " << end - start << " us";
    }
}

TEST_F(RepairOperationTest, WipeMethods) {
    struct Case { WipeMethod method; int32_t passes; bool random; };
    for (const Case c : {Case{wmZeros, 1, false}, Case{wmRandom, 1, true}, Case{wmRandomTwice, 2, true},
                         Case{static_cast<WipeMethod>(7), 1, false}}) {
        SCOPED_TRACE(c.method);
        const std::string node = scratch.write("card.img", std::string(2048 * 512, '\xFF'));
        addDevice("PD:card", node, 2048);
        auto operation = std::make_unique<OperationWipe>("PD:card");
        operation->setMethod(c.method);
        std::vector<OperationStatus> seen;
        Operation* raw = operation.get();
        int32_t passCount = 0;  // the manager deletes the operation at the end of run()
        listener.onProgress = [&](const std::string&) { seen.push_back(raw->getStatus()); };
        listener.onComplete = [&](const std::string&) { passCount = raw->getPassCount(); };
        const OperationStatus status = run(std::move(operation));
        listener.onProgress = nullptr;
        listener.onComplete = nullptr;
        EXPECT_EQ(status.state, osCompleted);
        EXPECT_FLOAT_EQ(status.progress, 1.0f);
        EXPECT_EQ(status.passIndex, c.passes - 1);
        EXPECT_EQ(status.ioByteCount, static_cast<uint64_t>(c.passes) * 2048 * 512);
        EXPECT_EQ(passCount, c.passes);
        const std::string after = ScratchFolder::read(node);
        if (!c.random) {
            EXPECT_EQ(after, std::string(2048 * 512, '\0'));
            continue;
        }
        for (char byte : after) ASSERT_LE(static_cast<unsigned char>(byte), 127);
        EXPECT_NE(after.substr(0, 512 * 1024), after.substr(512 * 1024));  // fresh data every chunk
        for (const OperationStatus& s : seen) {
            if (s.passIndex == 1 && s.currentSector == 0) {
                EXPECT_FLOAT_EQ(s.progress, 0.5f);
            }
        }
    }
}

TEST_F(RepairOperationTest, FormatCommandLines) {
    struct Case { FormatFileSystem fs; bool quick; uint64_t bytes; std::vector<std::string> command; uint32_t sector = 512; };
    const Case cases[] = {
        {ffsFAT, true, 2047ull << 20, {"mkfs.fat", "-F", "16", "/dev/x"}},
        {ffsFAT, true, (2047ull << 20) + 512, {"mkfs.fat", "-F", "32", "/dev/x"}},
        {ffsFAT, false, 64ull << 20, {"mkfs.fat", "-F", "16", "-c", "/dev/x"}},
        {ffsFAT, true, 4ull << 20, {"mkfs.fat", "-F", "12", "/dev/x"}},
        {ffsFAT, true, 16ull << 20, {"mkfs.fat", "-F", "16", "/dev/x"}},
        // 4096-byte sectors: FAT16's smallest cluster is 16 KiB, too big for
        // the clusters FAT16 needs below 64 MiB.
        {ffsFAT, true, 16ull << 20, {"mkfs.fat", "-F", "12", "/dev/x"}, 4096},
        {ffsFAT, true, 63ull << 20, {"mkfs.fat", "-F", "12", "/dev/x"}, 4096},
        {ffsFAT, true, 66ull << 20, {"mkfs.fat", "-F", "16", "/dev/x"}, 4096},
        {ffsFAT, true, 3ull << 30, {"mkfs.fat", "-F", "32", "/dev/x"}, 4096},
        {ffsNTFS, true, 4ull << 30, {"mkfs.ntfs", "-F", "-Q", "/dev/x"}},
        {ffsNTFS, false, 1ull << 20, {"mkfs.ntfs", "-F", "/dev/x"}},
    };
    for (const Case& c : cases) {
        OperationFormat format("LD:x");
        format.setFileSystem(c.fs);
        format.setQuickFormat(c.quick);
        EXPECT_EQ(format.buildCommand("/dev/x", c.bytes, c.sector), c.command) << c.bytes << " bytes, sectors of " << c.sector;
    }
    EXPECT_EQ(OperationFormat::getFileSystemName(ffsNTFS), "NTFS");
    EXPECT_EQ(OperationFormat::getFileSystemName(2), "");
}

TEST_F(RepairOperationTest, FormatOfAnImageFileChecksWithBlkidAndFsckAndTellsTheFatMade) {
    if (!ShellCommand::haveTool("mkfs.fat") || !ShellCommand::haveTool("blkid") || !ShellCommand::haveTool("fsck.fat")) {
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    }
    struct Case { uint64_t bytes; const char* version; };
    for (const Case c : {Case{4ull << 20, "FAT12"}, Case{64ull << 20, "FAT16"}, Case{255ull << 20, "FAT16"},
                         Case{2100ull << 20, "FAT32"}}) {
        const std::string image = scratch / "volume.img";
        std::filesystem::remove(image);
        ASSERT_EQ(ShellCommand::run("truncate -s " + std::to_string(c.bytes) + " " + quote(image)).exitCode, 0);
        addDevice("LD:vol", image, c.bytes / 512, 512, Devices::dcLogical);
        auto format = std::make_unique<OperationFormat>("LD:vol");
        Translation::Variables variables;
        format->exportProperties(variables);
        EXPECT_EQ(variables.get("OperationBlockCount"), "0");
        EXPECT_EQ(variables.get("OperationFatType"), "");  // nothing made yet
        const Translation::Variables after = runForVariables(std::move(format));
        EXPECT_EQ(after.get("OperationStatusState"), "Completed") << c.version;
        // The FAT it says it made is the one blkid finds.
        EXPECT_EQ(after.get("OperationFatType"), c.version);
        const std::string blkid = "PATH=\"$PATH:/usr/sbin:/sbin\" blkid -p -o value -s VERSION " + quote(image);
        EXPECT_EQ(ShellCommand::run(blkid).output, std::string(c.version) + "\n");
        EXPECT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" fsck.fat -n " + quote(image) + " >/dev/null").exitCode, 0);
    }
}

// Holds whoever passes it until released, telling whether one came.
class Gate {
public:
    void pass() {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    bool hasEntered() {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

// Holds the unmount before a format until released, telling when it began.
class GatedDismounter : public VolumeDismounter, public Gate {
public:
    ResultCode dismount(const std::string&) override {
        pass();
        return resOK;
    }
};

// Cancelled before its maker started: the volume was not written, it keeps
// its FAT, and the format says so ("untouched"), not that the volume is not
// formatted.
TEST_F(RepairOperationTest, AFormatCancelledBeforeItsMakerStartsLeavesTheVolumeUntouchedAndSaysSo) {
    if (!ShellCommand::haveTool("mkfs.fat")) GTEST_SKIP() << "dosfstools is not installed";
    const std::string image = scratch / "volume.img";
    ASSERT_EQ(ShellCommand::run("truncate -s 8M " + quote(image) + " && PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat " +
                                quote(image) + " >/dev/null")
                  .exitCode,
              0);
    const std::string before = ShellCommand::md5sumOf(image);
    addDevice("LD:vol", image, (8u << 20) / 512, 512, Devices::dcLogical);
    auto gate = std::make_shared<GatedDismounter>();
    auto operation = std::make_unique<OperationFormat>("LD:vol");
    operation->setDismounter(gate);
    OperationFormat* format = operation.get();
    OperationManager manager(finder, gate);
    manager.addOperation(std::move(operation));
    manager.start();
    // The run goes on as the manager is updated.
    for (int waited = 0; !gate->hasEntered() && waited < 30000; waited += 2) {
        manager.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(gate->hasEntered());
    manager.requestCancel();
    gate->release();
    ASSERT_TRUE(runToEnd(manager, 30000));
    EXPECT_EQ(format->getStatus().state, osFailed);
    EXPECT_EQ(format->getStatus().result, resCancelled);
    Translation::Variables told;
    format->exportProperties(told);
    EXPECT_EQ(told.get("OperationStoppedVolume"), "untouched");
    EXPECT_EQ(ShellCommand::md5sumOf(image), before);
}

// A format cancelled while a stand-in maker waits, after writing what each
// case says: where no file system is then found, the volume's start against
// before tells whether the format overwrote it; a start cut short by the
// maker is not compared.
TEST_F(RepairOperationTest, AFormatCancelledAfterItsMakerWroteTellsWhatTheVolumeHolds) {
    if (!ShellCommand::haveTool("mkfs.fat") || !ShellCommand::haveTool("blkid") || !ShellCommand::haveTool("dd"))
        GTEST_SKIP() << "dosfstools, blkid or dd is not installed";
    // An image file has no file system recorded before: only a card's is named.
    const struct {
        const char* name;
        bool fat;           // the volume holds a FAT before
        bool card;          // a loop device over the image
        const char* wrote;  // the maker's writes to "$node" before it waits
        const char* stopped;
        const char* earlier;
    } cases[] = {
        {"zeroing began", true, false, "dd if=/dev/zero of=\"$node\" bs=4096 count=4 conv=notrunc", "overwritten", ""},
        {"zeroing began on a card", true, true, "dd if=/dev/zero of=\"$node\" bs=4096 count=4 conv=notrunc",
         "overwritten", "FAT"},
        {"zeroing ended on a card", true, true, "dd if=/dev/zero of=\"$node\" bs=65536 count=16 conv=notrunc",
         "overwritten", "FAT"},
        {"zeros over a blank volume", false, false, "dd if=/dev/zero of=\"$node\" bs=65536 count=16 conv=notrunc",
         "none", ""},
        {"a blank volume's start written", false, false, "printf 'x' | dd of=\"$node\" bs=1 seek=100 conv=notrunc",
         "overwritten", ""},
        {"nothing written", true, false, "true", "earlier", ""},
        {"the volume cut short", true, false,
         "dd if=/dev/zero of=\"$node\" bs=4096 count=4 && truncate -s 16K \"$node\"", "notCompared", ""},
    };
    // The real maker makes the volumes; the stand-in, first on PATH, is the one formatting.
    std::string realMaker = ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" command -v mkfs.fat").output;
    realMaker.erase(realMaker.find_last_not_of('\n') + 1);
    const std::string folder = scratch / "bin";
    std::filesystem::create_directories(folder);
    const std::string path = folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ScopedEnvironment environment("PATH", path.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = scratch.write("vol.img", std::string(1 << 20, '\0'));
        if (c.fat) {
            ASSERT_EQ(ShellCommand::run(quote(realMaker) + " " + quote(image) + " >/dev/null").exitCode, 0);
        }
        std::unique_ptr<LoopDevice> card;
        if (c.card) {
            if (!LoopDevice::available()) continue;  // loop devices need root and losetup
            card = std::make_unique<LoopDevice>(image);
            ASSERT_TRUE(card->ok()) << "losetup failed";
        }
        const std::string node = card ? card->node() : image;
        const std::string ready = scratch / "ready";
        std::filesystem::remove(ready);
        // The node is the last argument; the maker waits, as a slow one does, until stopped.
        const std::string maker = scratch.write("bin/mkfs.fat", std::string("#!/bin/sh\nfor node; do :; done\n") +
                                                                    c.wrote + " 2>/dev/null\ntouch " + quote(ready) +
                                                                    "\nexec sleep 30\n");
        std::filesystem::permissions(maker, std::filesystem::perms::owner_all);
        // Recorded when queued, as the wizard does.
        const TestDevice& device = addDevice("LD:vol", node, 2048, 512, Devices::dcLogical);
        auto operation = std::make_unique<OperationFormat>("LD:vol");
        operation->recordDevice(device);
        OperationFormat* format = operation.get();
        OperationManager manager(finder);
        manager.addOperation(std::move(operation));
        manager.start();
        for (int waited = 0; !std::filesystem::exists(ready) && waited < 20000; waited += 2) {
            manager.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(std::filesystem::exists(ready)) << "the maker did not write";
        manager.requestCancel();
        ASSERT_TRUE(runToEnd(manager, 20000));
        EXPECT_EQ(format->getStatus().result, resCancelled);
        const Translation::Variables told = settledWords(manager, *format, 1000);
        EXPECT_EQ(told.get("OperationStoppedVolume"), c.stopped);
        EXPECT_EQ(told.get("OperationEarlierFileSystem"), c.earlier);
    }
}

// A format that holds, where the test says, until released: at the read of
// the volume's start ("start") or at the partition type's write ("type"), as
// a slow card holds them.
class HeldFormat : public OperationFormat, public Gate {
public:
    explicit HeldFormat(const std::string& device, std::string heldAt)
        : OperationFormat(device), m_heldAt(std::move(heldAt)) {}
    std::atomic<bool> typeWritten{false};

protected:
    std::string readStart() const override {
        holdAt("start");
        return OperationFormat::readStart();
    }
    ResultCode writePartitionType(uint8_t type) override {
        holdAt("type");
        typeWritten = true;
        return OperationFormat::writePartitionType(type);
    }

private:
    void holdAt(const std::string& place) const {
        if (place == m_heldAt) const_cast<HeldFormat*>(this)->pass();
    }
    std::string m_heldAt;
};

// A Cancel at each point of a format of a FAT volume: while its start is read
// (no maker starts after it), while the maker runs, as the maker ends and
// while the partition type is written. What the operation tells of the
// volume is what blkid and fsck find there, and a cancel that came before
// the type's write leaves it unwritten.
TEST_F(RepairOperationTest, AFormatCancelledAtEachPointTellsWhatTheVolumeHolds) {
    for (const char* tool : {"mkfs.fat", "blkid", "fsck.fat"})
        if (!ShellCommand::haveTool(tool)) GTEST_SKIP() << "dosfstools or blkid is not installed";
    const struct {
        const char* name;
        const char* heldAt;  // the cancel comes while the format is held here
        const char* maker;   // the stand-in's work, the real maker being $real
        const char* stopped;
        bool typeWritten;
    } cases[] = {
        {"the volume's start being read", "start", "exec \"$real\" \"$@\"", "untouched", false},
        {"the maker running", "", "\"$real\" \"$@\" >/dev/null; touch \"$dir/made\"; exec sleep 30", "new", false},
        {"the maker ending", "",
         "\"$real\" \"$@\" >/dev/null; touch \"$dir/made\"; while [ ! -e \"$dir/go\" ]; do sleep 0.01; done", "new",
         false},
        {"the partition type being written", "type", "exec \"$real\" \"$@\"", "new", true},
    };
    std::string realMaker = ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" command -v mkfs.fat").output;
    realMaker.erase(realMaker.find_last_not_of('\n') + 1);
    const std::string folder = scratch / "bin";
    std::filesystem::create_directories(folder);
    const std::string path = folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/sbin:/sbin";
    ScopedEnvironment environment("PATH", path.c_str());
    const auto blkid = [](const std::string& image) {
        return ShellCommand::run("blkid -p -o export -s TYPE -s UUID -s LABEL " + quote(image)).output;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* file : {"started", "made", "go"}) std::filesystem::remove(scratch / file);
        const std::string image = scratch / "vol.img";
        std::filesystem::remove(image);
        ASSERT_EQ(ShellCommand::run("truncate -s 8M " + quote(image) + " && " + quote(realMaker) + " -n OLDCARD " +
                                    quote(image) + " >/dev/null")
                      .exitCode,
                  0);
        const std::string before = blkid(image);
        ASSERT_NE(before.find("LABEL=OLDCARD"), std::string::npos) << before;
        const std::string md5Before = ShellCommand::md5sumOf(image);
        const std::string maker =
            scratch.write("bin/mkfs.fat", "#!/bin/sh\nreal=" + quote(realMaker) + "\ndir=" + quote(scratch.path()) +
                                              "\ntouch \"$dir/started\"\n" + c.maker + "\n");
        std::filesystem::permissions(maker, std::filesystem::perms::owner_all);
        const TestDevice& device = addDevice("LD:vol", image, (8u << 20) / 512, 512, Devices::dcLogical);
        auto operation = std::make_unique<HeldFormat>("LD:vol", c.heldAt);
        operation->recordDevice(device);
        HeldFormat* format = operation.get();
        OperationManager manager(finder);
        manager.addOperation(std::move(operation));
        manager.start();
        const std::function<bool()> reached = *c.heldAt ? std::function<bool()>([format] { return format->hasEntered(); })
                                                        : [this] { return std::filesystem::exists(scratch / "made"); };
        for (int waited = 0; !reached() && waited < 30000; waited += 2) {
            manager.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(reached()) << "the format did not get there";
        manager.requestCancel();
        format->release();
        scratch.write("go", "");
        ASSERT_TRUE(runToEnd(manager, 30000));
        EXPECT_EQ(format->getStatus().result, resCancelled);
        const Translation::Variables told = settledWords(manager, *format, 3000);
        EXPECT_EQ(told.get("OperationStoppedVolume"), c.stopped);
        EXPECT_EQ(format->typeWritten, c.typeWritten);
        const std::string after = blkid(image);
        if (std::string(c.stopped) == "untouched") {
            EXPECT_FALSE(std::filesystem::exists(scratch / "started")) << "a maker started after the cancel";
            EXPECT_EQ(ShellCommand::md5sumOf(image), md5Before);
            EXPECT_EQ(after, before);
        } else {
            // A new FAT, whole: another serial, no label, and fsck finds it sound.
            EXPECT_EQ(told.get("OperationStoppedFileSystem"), "FAT");
            EXPECT_NE(after.find("TYPE=vfat"), std::string::npos) << after;
            EXPECT_EQ(after.find("OLDCARD"), std::string::npos) << after;
            EXPECT_NE(after, before);
            EXPECT_EQ(ShellCommand::run("fsck.fat -n " + quote(image) + " >/dev/null").exitCode, 0);
        }
    }
}

TEST_F(RepairOperationTest, FormatFailures) {
    const std::string image = scratch.write("disk.img", std::string(1 << 20, '\0'));
    addDevice("PD:disk", image, 2048);
    addDevice("LD:gone", scratch / "missing.img", 2048, 512, Devices::dcLogical);
    EXPECT_EQ(run(std::make_unique<OperationFormat>("PD:disk")).result, resInvalidParameter);
    const OperationStatus missing = run(std::make_unique<OperationFormat>("LD:gone"));
    EXPECT_EQ(missing.state, osFailed);
    EXPECT_EQ(missing.result, resNotFound);
    // A maker that refuses: an NTFS volume too small for it. That is its
    // refusal in its own words, no read or write error of the card.
    if (ShellCommand::haveTool("mkfs.ntfs")) {
        const std::string small = scratch.write("small.img", std::string(511 * 1024, '\0'));
        addDevice("LD:tiny", small, 1022, 512, Devices::dcLogical);
        auto format = std::make_unique<OperationFormat>("LD:tiny");
        format->setFileSystem(ffsNTFS);
        const Translation::Variables variables = runForVariables(std::move(format));
        EXPECT_EQ(variables.get("OperationStatusState"), "Failed");
        EXPECT_NE(variables.get("OperationStatusResult"), ResultCodes::getName(resIOError));
        EXPECT_EQ(variables.get("OperationToolName"), "mkfs.ntfs");
        EXPECT_NE(variables.get("OperationToolExitCode"), "");
        EXPECT_NE(variables.get("OperationToolMessage").find("too small"), std::string::npos)
            << variables.get("OperationToolMessage");
    }
}

// A maker that prints percentages and then fails: progress follows the lines
// that begin with a number and a blank, and the chunks a maker redraws in place
// that end with a percentage; the exit code fails the operation.
TEST_F(RepairOperationTest, FormatProgressFromOutputAndExitCode) {
    const std::string folder = scratch / "bin";
    std::filesystem::create_directories(folder);
    const char* const outputs[] = {
        "echo '12 percent'\necho 'abc def'\necho '37 percent'\necho 'x1 y'\necho '42'\n",
        "printf 'Initializing device with zeroes:   0%%\\b\\b\\b\\b 12%%\\b\\b\\b\\b 37%%\\b\\b\\b\\b'\n"
        "printf '\\rx%%\\r101%%\\r%%\\r'\n",
    };
    for (const char* output : outputs) {
        SCOPED_TRACE(output);
        const std::string maker =
            scratch.write("bin/mkfs.fat", std::string("#!/bin/sh\n") + output +
                                              "echo 'mkfs.fat: too few clusters' >&2\necho ' ' >&2\nexit 3\n");
        std::filesystem::permissions(maker, std::filesystem::perms::owner_all);
        const std::string image = scratch.write("vol.img", std::string(1 << 20, '\0'));
        addDevice("LD:vol", image, 2048, 512, Devices::dcLogical);
        const std::string path = folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        ScopedEnvironment environment("PATH", path.c_str());
        auto operation = std::make_unique<OperationFormat>("LD:vol");
        OperationFormat* format = operation.get();
        OperationManager manager(finder);
        manager.addOperation(std::move(operation));
        manager.start();
        ASSERT_TRUE(runToEnd(manager));
        const OperationStatus status = format->getStatus();
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, resInvalidParameter);
        EXPECT_FLOAT_EQ(status.progress, 0.37f);
        EXPECT_EQ(status.ioByteCount, (1u << 20) * 37 / 100);
        // The maker's own word on why is kept with the operation, and its times.
        Translation::Variables variables;
        format->exportProperties(variables);
        EXPECT_EQ(variables.get("OperationToolMessage"), "mkfs.fat: too few clusters");
        EXPECT_EQ(variables.get("OperationToolName"), "mkfs.fat");
        EXPECT_EQ(variables.get("OperationToolExitCode"), "3");
        EXPECT_EQ(variables.get("OperationFileSystem"), "FAT");
        EXPECT_NE(format->getStartTime(), 0u);
        EXPECT_GE(format->getEndTime(), format->getStartTime());
        EXPECT_FALSE(variables.get("OperationStartTime").empty());
    }
}

// --- loop devices ---------------------------------------------------------

class RepairLoopTest : public RepairOperationTest {
protected:
    void SetUp() override {
        if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    }
};

TEST_F(RepairLoopTest, BackupRestoreAndWipeOfALoopDevice) {
    const std::string image = scratch.write("card.img", randomBytes(8 << 20, 4));
    LoopDevice loop(image, 4096);
    ASSERT_TRUE(loop.ok());
    addDevice("PD:loop", loop.node(), (8 << 20) / 4096, 4096);

    const std::string backupPath = scratch / "Backup.IMG";
    ASSERT_EQ(run(backup("PD:loop", backupPath)).state, osCompleted);
    const std::string ddCopy = scratch / "dd.img";
    ASSERT_EQ(ShellCommand::run("dd if=" + quote(loop.node()) + " of=" + quote(ddCopy) +
                                " bs=1M iflag=direct status=none").exitCode, 0);
    EXPECT_TRUE(sameFiles(ddCopy, backupPath));

    auto zeros = std::make_unique<OperationWipe>("PD:loop");
    ASSERT_EQ(run(std::move(zeros)).state, osCompleted);
    EXPECT_EQ(ShellCommand::run("cmp -n " + std::to_string(8 << 20) + " " + quote(loop.node()) + " /dev/zero").exitCode, 0);

    auto random = std::make_unique<OperationWipe>("PD:loop");
    random->setMethod(wmRandom);
    ASSERT_EQ(run(std::move(random)).state, osCompleted);
    EXPECT_NE(ShellCommand::run("cmp -s -n " + std::to_string(8 << 20) + " " + quote(loop.node()) + " /dev/zero").exitCode, 0);
    EXPECT_EQ(ShellCommand::run("od -An -v -tu1 -w1 " + quote(loop.node()) + " | awk '$1 > 127' | head -1").output, "");

    ASSERT_EQ(run(restore("PD:loop", backupPath)).state, osCompleted);
    EXPECT_EQ(ShellCommand::md5sumOf(loop.node(), "iflag=direct bs=1M"), ShellCommand::md5sumOf(backupPath));
}

TEST_F(RepairLoopTest, FormatOfALoopDeviceAndOfAReadOnlyOne) {
    if (!ShellCommand::haveTool("mkfs.fat") || !ShellCommand::haveTool("fsck.fat")) {
        GTEST_SKIP() << "dosfstools is not installed";
    }
    const std::string image = scratch.write("vol.img", std::string(64 << 20, '\0'));
    LoopDevice loop(image, 512);
    ASSERT_TRUE(loop.ok());
    addDevice("LD:loop", loop.node(), (64 << 20) / 512, 512, Devices::dcLogical);
    const OperationStatus status = run(std::make_unique<OperationFormat>("LD:loop"));
    EXPECT_EQ(status.state, osCompleted);
    EXPECT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" blkid -p -o value -s VERSION " + quote(loop.node())).output,
              "FAT16\n");
    EXPECT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" fsck.fat -n " + quote(loop.node()) + " >/dev/null").exitCode, 0);

    LoopDevice readOnlyLoop(scratch.write("ro.img", std::string(8 << 20, '\0')), 512, true);
    ASSERT_TRUE(readOnlyLoop.ok());
    const std::string roNode = readOnlyLoop.node();
    addDevice("LD:ro", roNode, (8 << 20) / 512, 512, Devices::dcLogical);
    const OperationStatus readOnly = run(std::make_unique<OperationFormat>("LD:ro"));
    EXPECT_EQ(readOnly.state, osFailed);
    EXPECT_EQ(readOnly.result, resAccessDenied);
}

// FAT on cards with 4096-byte sectors: the maker is told a FAT the volume can
// hold at every size, fsck.fat finds the volume sound, and the FAT told is the
// one made.
TEST_F(RepairLoopTest, FatFormatOnVolumesWith4096ByteSectors) {
    if (!ShellCommand::haveTool("mkfs.fat") || !ShellCommand::haveTool("fsck.fat") || !ShellCommand::haveTool("blkid")) {
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    }
    const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    for (const uint64_t mib : {16u, 31u, 63u, 66u}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        const std::string image = scratch / "card4k.img";
        std::filesystem::remove(image);
        ASSERT_EQ(ShellCommand::run("truncate -s " + std::to_string(mib) + "M " + quote(image)).exitCode, 0);
        LoopDevice loop(image, 4096);
        ASSERT_TRUE(loop.ok());
        ASSERT_EQ(ShellCommand::run("blockdev --getss " + quote(loop.node())).output, "4096\n");
        addDevice("LD:4k", loop.node(), (mib << 20) / 4096, 4096, Devices::dcLogical);
        const Translation::Variables after = runForVariables(std::make_unique<OperationFormat>("LD:4k"));
        EXPECT_EQ(after.get("OperationStatusState"), "Completed") << after.get("OperationToolMessage");
        EXPECT_EQ(ShellCommand::run(sbin + "fsck.fat -n " + quote(loop.node()) + " >/dev/null 2>&1").exitCode, 0);
        EXPECT_EQ(ShellCommand::run(sbin + "blkid -p -o value -s VERSION " + quote(loop.node())).output,
                  after.get("OperationFatType") + "\n");
    }
}

// The volume's entry in the disk's partition table names the file system the
// format made (sfdisk reads it back); an entry that already names it is kept.
TEST_F(RepairLoopTest, FormatSetsThePartitionTypeOfTheNewFileSystem) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
    if (!ShellCommand::haveTool("mkfs.fat") || !ShellCommand::haveTool("mkfs.ntfs"))
        GTEST_SKIP() << "dosfstools or ntfs-3g is not installed";
    struct Case { FormatFileSystem fileSystem; const char* before; const char* after; const char* blkid; };
    const Case cases[] = {
        {ffsNTFS, "c", "7", "ntfs"},
        {ffsFAT, "7", "e", "vfat"},
        {ffsFAT, "6", "6", "vfat"},
        {ffsFAT, "83", "e", "vfat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(OperationFormat::getFileSystemName(c.fileSystem)) + " over type " + c.before);
        const std::string image = scratch.write("card.img", std::string(32 << 20, '\0'));
        PartitionedLoopDevice card(image, std::string("label: dos\nstart=2048, type=") + c.before + "\n", 1);
        ASSERT_TRUE(card.ok());
        addDevice("LD:p1", card.partition(1), (32 << 20) / 512 - 2048, 512, Devices::dcLogical);
        auto format = std::make_unique<OperationFormat>("LD:p1");
        format->setFileSystem(c.fileSystem);
        EXPECT_EQ(run(std::move(format)).state, osCompleted);
        const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
        EXPECT_EQ(ShellCommand::run(sbin + "sfdisk --part-type " + quote(card.node()) + " 1 | tr -d ' '").output,
                  std::string(c.after) + "\n");
        EXPECT_EQ(ShellCommand::run(sbin + "blkid -p -o value -s TYPE " + quote(card.partition(1))).output,
                  std::string(c.blkid) + "\n");
        // The rest of the table is as it was.
        EXPECT_NE(ShellCommand::run(sbin + "sfdisk -d " + quote(card.node())).output.find("start=        2048"),
                  std::string::npos);
    }
}

// A full NTFS format on a slow card: the row follows what the card has taken,
// not the maker's count (the system caches its writes far ahead of the card);
// a cancel kills the maker and ends the run within seconds although the card
// would take much longer for what the maker left cached, and the format is
// told cancelled; once the card has taken those writes, the format tells what
// the volume holds.
TEST_F(RepairLoopTest, AFullNtfsFormatOnASlowCardShowsProgressAndStopsWithinSeconds) {
#ifndef SLOW_IMAGE_FS
    GTEST_SKIP() << "built without the slow_image_fs helper";
#else
    if (!ShellCommand::haveTool("mkfs.ntfs")) GTEST_SKIP() << "ntfs-3g is not installed";
    constexpr uint64_t kBytes = 96u << 20;
    const std::string image = LoopDevice::blankImage(scratch / "slow.img", kBytes);
    SlowImage served(SLOW_IMAGE_FS, image, 250000);  // 4 MiB/s: 24 s for the whole card
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    LoopDevice loop(served.path());
    ASSERT_TRUE(loop.ok()) << "losetup failed";
    // Whatever happens, the card takes the rest at full speed before it goes;
    // an open of its node then waits for the stopped maker's last writes.
    struct SettleAtEnd {
        const SlowImage& card;
        const std::string node;
        ~SettleAtEnd() {
            card.goFast();
            const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    } settle{served, loop.node()};
    addDevice("LD:slow", loop.node(), kBytes / 512, 512, Devices::dcLogical);
    auto operation = std::make_unique<OperationFormat>("LD:slow");
    operation->setFileSystem(ffsNTFS);
    operation->setQuickFormat(false);
    OperationFormat* format = operation.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(operation));
    manager.start();

    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    float shown = 0.0f;
    while (manager.hasWorker() && Clock::now() - started < std::chrono::seconds(5)) {
        manager.update();
        shown = std::max(shown, format->getStatus().progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Some 20 MiB of 96 went to the card in 5 s: more than nothing, far less
    // than the maker's count.
    EXPECT_GT(shown, 0.0f) << "the row stayed at 0%";
    EXPECT_LT(shown, 0.6f) << "the row showed the maker's count";
    const auto cancelled = Clock::now();
    manager.requestCancel();
    // From the cancel on, while the maker is stopped and the card still
    // takes what it left cached, the row never says what the volume holds.
    std::set<std::string> toldMeanwhile;
    const auto toldNow = [format] {
        Translation::Variables variables;
        format->exportProperties(variables);
        return variables.get("OperationStoppedVolume");
    };
    while (manager.hasWorker() && Clock::now() - cancelled < std::chrono::seconds(30)) {
        manager.update();
        if (format->getStatus().state == osFailed) toldMeanwhile.insert(toldNow());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(manager.hasWorker());
    EXPECT_EQ(toldMeanwhile, std::set<std::string>{"writing"});
    const double took = std::chrono::duration<double>(Clock::now() - cancelled).count();
    EXPECT_LT(took, 8.0) << "the run waited for the card";
    EXPECT_EQ(format->getStatus().state, osFailed);
    EXPECT_EQ(format->getStatus().result, resCancelled);

    // The card, still slow, has not taken what the maker left cached (tens
    // of MiB at 4 MiB/s): what the system's cache holds is not told as the
    // card's.
    for (int round = 0; round < 15; ++round) {
        manager.update();
        EXPECT_EQ(toldNow(), "writing") << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Once the card has taken what the maker left cached, the format tells
    // what the volume holds, as blkid finds it.
    served.goFast();
    std::string stopped;
    Translation::Variables told;
    for (int round = 0; round < 600; ++round) {
        manager.update();
        told = Translation::Variables();
        format->exportProperties(told);
        stopped = told.get("OperationStoppedVolume");
        if (!stopped.empty() && stopped != "writing") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::string type =
        ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" blkid -p -o value -s TYPE " + quote(loop.node())).output;
    if (type.empty()) {
        EXPECT_EQ(stopped, "none");
    } else {
        EXPECT_EQ(type, "ntfs\n");
        EXPECT_EQ(stopped, "new");
        EXPECT_EQ(told.get("OperationStoppedFileSystem"), "NTFS");
    }
#endif
}

// A card that shrank (or went away) after it was listed: a transfer past its
// new end fails as an incomplete transfer, for writes as for reads, never as a
// full disk.
TEST_F(RepairLoopTest, TransfersPastTheEndOfAShrunkCard) {
    const std::string image = scratch.write("card.img", std::string(4 << 20, 'c'));
    const std::string saved = scratch.write("saved.IMG", randomBytes(4 << 20, 6));
    LoopDevice loop(image, 512);
    ASSERT_TRUE(loop.ok());
    ASSERT_EQ(ShellCommand::run("truncate -s 1M " + quote(image) + " && losetup -c " + quote(loop.node())).exitCode, 0);
    ASSERT_EQ(ShellCommand::run("blockdev --getsize64 " + quote(loop.node())).output, "1048576\n");
    addDevice("PD:card", loop.node(), 8192);

    auto wipe = std::make_unique<OperationWipe>("PD:card");
    auto pattern = makePatternOperation(okDiagnosticSequentialWrite, "PD:card");
    pattern->setBlocksPerOperation(64);
    auto read = makePatternOperation(okDiagnosticSequentialRead, "PD:card");
    read->setBlocksPerOperation(64);
    struct Case { std::unique_ptr<Operation> operation; uint64_t currentSector; };
    Case cases[] = {{std::move(wipe), 3 * 1024},
                    {restore("PD:card", saved), 3 * 1024},
                    {std::move(pattern), 2048},
                    {backup("PD:card", scratch / "Backup.IMG"), 2048},
                    {std::move(read), 2048}};
    for (Case& c : cases) {
        const std::string name = Operation::getKindName(c.operation->getKind());
        const OperationStatus status = run(std::move(c.operation));
        EXPECT_EQ(status.state, osFailed) << name;
        EXPECT_EQ(status.result, resIncompleteIO) << name;
        EXPECT_EQ(status.currentSector, c.currentSector) << name;
    }
}

// The image of a backup lies on a file system whose device cannot take it: the
// system accepts the writes into its cache and fails them only when they go
// out. The backup must fail, and a wipe queued behind it must not run, neither
// then nor at a later start.
TEST_F(RepairLoopTest, BackupThatDoesNotReachTheMediumFails) {
    if (!ShellCommand::haveTool("mkfs.ext2")) GTEST_SKIP() << "e2fsprogs is not installed";
    TmpfsMount tmpfs(2 << 20);
    if (!tmpfs.isMounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    const std::string backing = tmpfs.path() + "/fs.img";
    ASSERT_EQ(ShellCommand::run("truncate -s 32M " + quote(backing)).exitCode, 0);
    LoopDevice fsLoop(backing, 512);
    ASSERT_TRUE(fsLoop.ok());
    ASSERT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.ext2 -q -N 64 -m 0 " + quote(fsLoop.node()))
                  .exitCode, 0);
    const std::string folder = scratch / "images";
    std::filesystem::create_directories(folder);
    if (ShellCommand::run("mount " + quote(fsLoop.node()) + " " + quote(folder) + " 2>/dev/null").exitCode != 0) {
        GTEST_SKIP() << "mounting is not allowed here";
    }
    struct Unmount {
        std::string point;
        ~Unmount() { ShellCommand::run("umount " + quote(point) + " 2>/dev/null || umount -l " + quote(point)); }
    } unmount{folder};

    const std::string content = randomBytes(4 << 20, 7);
    const std::string card = scratch.write("card.img", content);
    addDevice("PD:card", card, 8192);
    OperationManager manager(finder);
    manager.addEventHandler(&listener);
    auto first = backup("PD:card", folder + "/Backup.IMG");
    Operation* backupOperation = first.get();
    manager.addOperation(std::move(first));
    auto wipe = std::make_unique<OperationWipe>("PD:card");
    Operation* wipeOperation = wipe.get();
    manager.addOperation(std::move(wipe));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    const OperationStatus status = backupOperation->getStatus();
    EXPECT_EQ(status.state, osFailed);
    EXPECT_TRUE(status.result == resIOError || status.result == resOutOfSpace) << status.result;
    EXPECT_EQ(wipeOperation->getStatus().state, osNotRun);
    EXPECT_EQ(wipeOperation->getNotRunCause(), okRepairBackup);
    EXPECT_TRUE(ScratchFolder::read(card) == content) << "the card was written";
    EXPECT_FALSE(std::filesystem::exists(folder + "/Backup.IMG"));

    // A later start with a read queued on another card runs only that read.
    const std::string other = scratch.write("other.img", std::string(64 * 512, 'o'));
    addDevice("PD:other", other, 64);
    auto check = std::make_unique<OperationDiagnosticSequentialRead>("PD:other");
    Operation* checkOperation = check.get();
    manager.addOperation(std::move(check));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(checkOperation->getStatus().state, osCompleted);
    EXPECT_EQ(wipeOperation->getStatus().state, osNotRun);
    EXPECT_TRUE(ScratchFolder::read(card) == content) << "the card was written";
}

// The 16 MiB card "PD:card" with its volume "LD:p1" from block 2048 on.
void addCardWithVolume(TestFinder& devices, const PartitionedLoopDevice& card) {
    TestDevice& volume =
        devices.add(std::make_unique<TestDevice>("LD:p1", Devices::dcLogical, card.partition(1), 512, 32768 - 2048));
    devices.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, card.node(), 512, 32768))
        .addVolume(&volume);
}

// Repair runs on a card with a partition table: the repair wizard's run
// (backup, wipe, format, restore) on a partition, and a run that writes the
// whole disk before and after the format of its partition (the first restore
// brings the partition table back). Every operation finds its device free.
TEST_F(RepairLoopTest, RepairRunsOnAPartitionedCard) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
    if (!ShellCommand::haveTool("mkfs.fat")) GTEST_SKIP() << "dosfstools is not installed";
    struct Step { OperationKind kind; const char* device; };
    struct Case { const char* written; std::vector<Step> steps; };
    const Case cases[] = {
        {"LD:p1", {{okRepairBackup, "LD:p1"}, {okRepairWipe, "LD:p1"}, {okRepairFormat, "LD:p1"},
                   {okRepairRestore, "LD:p1"}}},
        {"PD:card", {{okRepairBackup, "PD:card"}, {okRepairWipe, "PD:card"}, {okRepairRestore, "PD:card"},
                     {okRepairFormat, "LD:p1"}, {okRepairRestore, "PD:card"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string image = scratch.write("card.img", randomBytes(16 << 20, 8));
        PartitionedLoopDevice card(image, "label: dos\nstart=2048, type=c\n", 1);
        ASSERT_TRUE(card.ok());
        TestFinder devices;
        addCardWithVolume(devices, card);
        const std::string node = std::string(c.written) == "LD:p1" ? card.partition(1) : card.node();
        const std::string original = ShellCommand::md5sumOf(node, "iflag=direct bs=1M");
        const std::string imagePath = scratch / (std::string(c.written).substr(0, 2) + ".IMG");

        OperationManager manager(devices);
        std::vector<Operation*> operations;
        for (const Step& step : c.steps) {
            std::unique_ptr<Operation> operation;
            switch (step.kind) {
            case okRepairBackup: operation = backup(step.device, imagePath); break;
            case okRepairWipe: operation = std::make_unique<OperationWipe>(step.device); break;
            case okRepairFormat: operation = std::make_unique<OperationFormat>(step.device); break;
            default: operation = restore(step.device, imagePath); break;
            }
            operations.push_back(operation.get());
            manager.addOperation(std::move(operation));
        }
        manager.start();
        ASSERT_TRUE(runToEnd(manager));
        for (Operation* operation : operations) {
            const OperationStatus status = operation->getStatus();
            EXPECT_EQ(status.state, osCompleted) << Operation::getKindName(operation->getKind());
            EXPECT_EQ(status.result, resOK) << Operation::getKindName(operation->getKind());
        }
        EXPECT_EQ(ShellCommand::md5sumOf(imagePath), original);
        EXPECT_EQ(ShellCommand::md5sumOf(node, "iflag=direct bs=1M"), original);
    }
}

// An operation on a volume whose partition an operation before it took out of
// its disk's table (a wipe, a restore of another table) is not run: its node
// names blocks of no volume now. It fails as on a removed card, and the card
// keeps what the operation before left.
TEST_F(RepairLoopTest, AVolumeGoneFromItsDisksTableIsNotWritten) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
    if (!ShellCommand::haveTool("mkfs.fat")) GTEST_SKIP() << "dosfstools is not installed";
    // Another card's image: its one partition starts elsewhere.
    const std::string other = scratch.write("other.img", std::string(16 << 20, '\0'));
    ASSERT_EQ(ShellCommand::run("printf 'label: dos\\nstart=4096, type=c\\n' | PATH=\"$PATH:/usr/sbin:/sbin\" sfdisk -q " +
                                quote(other) + " >/dev/null 2>&1")
                  .exitCode,
              0);
    struct Case { const char* name; OperationKind before; OperationKind after; };
    const Case cases[] = {
        {"format after a wipe", okRepairWipe, okRepairFormat},
        {"wipe after a wipe", okRepairWipe, okRepairWipe},
        {"format after a restore of another table", okRepairRestore, okRepairFormat},
        {"read after a wipe", okRepairWipe, okDiagnosticSequentialRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = scratch.write("card.img", randomBytes(16 << 20, 10));
        PartitionedLoopDevice card(image, "label: dos\nstart=2048, type=c\n", 1);
        ASSERT_TRUE(card.ok());
        TestFinder devices;
        addCardWithVolume(devices, card);
        OperationManager manager(devices);
        std::unique_ptr<Operation> first;
        if (c.before == okRepairWipe) first = std::make_unique<OperationWipe>("PD:card");
        else first = restore("PD:card", other);
        Operation* disk = first.get();
        manager.addOperation(std::move(first));
        std::unique_ptr<Operation> second;
        if (c.after == okRepairFormat) second = std::make_unique<OperationFormat>("LD:p1");
        else if (c.after == okRepairWipe) second = std::make_unique<OperationWipe>("LD:p1");
        else second = makePatternOperation(c.after, "LD:p1");
        Operation* gone = second.get();
        manager.addOperation(std::move(second));
        manager.start();
        ASSERT_TRUE(runToEnd(manager));
        EXPECT_EQ(disk->getStatus().state, osCompleted);
        EXPECT_EQ(gone->getStatus().state, osFailed);
        EXPECT_EQ(gone->getStatus().result, resNotFound);
        EXPECT_EQ(gone->getStartTime(), 0u) << "it ran";
        const std::string expected = c.before == okRepairWipe ? ShellCommand::md5sumOf("/dev/zero", "bs=1M count=16")
                                                              : ShellCommand::md5sumOf(other);
        EXPECT_EQ(ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M"), expected) << "the volume's blocks were written";
    }
}

// An operation runs only on the volume it was queued for. A card partitioned
// again outside the program (its first partition moved onto the second's
// area, same size, the table read again) or formatted again has the volume's
// node name another volume: the operation is left Not run and the card
// untouched. A file system the run itself changed does not count.
TEST_F(RepairLoopTest, AnOperationRunsOnlyOnTheVolumeItWasQueuedFor) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
    if (!ShellCommand::haveTool("mkfs.fat")) GTEST_SKIP() << "dosfstools is not installed";
    const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    struct Case {
        const char* name;
        const char* outside;  // done to the card after queuing; empty: nothing
        bool formatFirst;     // a format of the volume queued before the wipe
        bool wiped;
    };
    const Case cases[] = {
        {"the first partition moved onto the second's area",
         "printf 'label: dos\\nstart=10240, size=8192, type=c\\n' | sfdisk -q DISK 2>/dev/null && "
         "{ blockdev --rereadpt DISK; partx -d DISK; partx -a DISK; } >/dev/null 2>&1",
         false, false},
        {"the volume formatted again", "mkfs.fat -n OTHER PART1 >/dev/null", false, false},
        {"nothing changed", "", false, true},
        {"formatted by the run before the wipe", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = scratch.write("card.img", std::string(16 << 20, '\0'));
        PartitionedLoopDevice card(image, "label: dos\nstart=2048, size=8192, type=c\nstart=10240, size=8192, type=c\n",
                                   2);
        ASSERT_TRUE(card.ok());
        ASSERT_EQ(ShellCommand::run(sbin + "mkfs.fat -n PARTONE " + quote(card.partition(1)) + " >/dev/null && " + sbin +
                                    "mkfs.fat -n PARTTWO " + quote(card.partition(2)) + " >/dev/null")
                      .exitCode,
                  0);
        TestFinder devices;
        TestDevice& volume =
            devices.add(std::make_unique<TestDevice>("LD:p1", Devices::dcLogical, card.partition(1), 512, 8192));
        devices.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, card.node(), 512, 32768))
            .addVolume(&volume);
        OperationManager manager(devices);
        Operation* format = nullptr;
        if (c.formatFirst) {
            auto operation = std::make_unique<OperationFormat>("LD:p1");
            operation->recordDevice(volume);
            format = operation.get();
            manager.addOperation(std::move(operation));
        }
        auto wipe = std::make_unique<OperationWipe>("LD:p1");
        wipe->recordDevice(volume);
        Operation* queued = wipe.get();
        manager.addOperation(std::move(wipe));

        std::string outside = c.outside;
        for (const auto& [word, value] : {std::pair<std::string, std::string>{"DISK", quote(card.node())},
                                          {"PART1", quote(card.partition(1))}}) {
            for (size_t at = outside.find(word); at != std::string::npos; at = outside.find(word, at + value.size()))
                outside.replace(at, word.size(), value);
        }
        if (!outside.empty()) {
            ASSERT_EQ(ShellCommand::run("export PATH=\"$PATH:/usr/sbin:/sbin\"; " + outside).exitCode, 0) << outside;
        }
        if (std::string(c.name).find("moved") != std::string::npos) {
            const std::string name = std::filesystem::path(card.node()).filename().string();
            ASSERT_EQ(ShellCommand::run("cat /sys/block/" + name + "/" + name + "p1/start").output, "10240\n");
        }
        const std::string before = ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M");

        manager.start();
        ASSERT_TRUE(runToEnd(manager));
        if (format) { EXPECT_EQ(format->getStatus().state, osCompleted); }
        if (c.wiped) {
            EXPECT_EQ(queued->getStatus().state, osCompleted);
            EXPECT_EQ(ShellCommand::run("cmp -n " + std::to_string(8192 * 512) + " " + quote(card.partition(1)) +
                                        " /dev/zero").exitCode,
                      0);
            continue;
        }
        EXPECT_EQ(queued->getStatus().state, osNotRun);
        EXPECT_EQ(queued->getNotRunCause(), Operation::kCauseAnotherVolume);
        EXPECT_EQ(queued->getStartTime(), 0u) << "it ran";
        EXPECT_EQ(ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M"), before) << "the card was written";
    }
}

// A card without a partition table, its one volume the whole device, formatted
// again outside the program after a wipe of the volume was queued: the wipe is
// not run, the card untouched.
TEST_F(RepairLoopTest, AVolumeWithoutAPartitionTableFormattedAgainIsNotWritten) {
    if (!ShellCommand::haveTool("mkfs.fat")) GTEST_SKIP() << "dosfstools is not installed";
    const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    const std::string image = scratch.write("card.img", std::string(16 << 20, '\0'));
    ASSERT_EQ(ShellCommand::run(sbin + "mkfs.fat -n FIRST " + quote(image) + " >/dev/null").exitCode, 0);
    LoopDevice card(image);
    ASSERT_TRUE(card.ok()) << "losetup failed";
    TestDevice& volume = addDevice("LD:card", card.node(), (16 << 20) / 512, 512, Devices::dcLogical);
    auto wipe = std::make_unique<OperationWipe>("LD:card");
    wipe->recordDevice(volume);
    Operation* queued = wipe.get();
    ASSERT_EQ(ShellCommand::run(sbin + "mkfs.fat -n SECOND " + quote(card.node()) + " >/dev/null").exitCode, 0);
    const std::string before = ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M");
    OperationManager manager(finder);
    manager.addOperation(std::move(wipe));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(queued->getStatus().state, osNotRun);
    EXPECT_EQ(queued->getNotRunCause(), Operation::kCauseAnotherVolume);
    EXPECT_EQ(ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M"), before) << "the card was written";
}

// A restore puts a partition table on a bare card; a format of the card's
// whole-card volume queued after it in the same run is not run (the run's own
// write is where the check counts most): the restored table stays.
TEST_F(RepairLoopTest, AFormatAfterARestoreThatWroteATableIsNotRun) {
    if (!ShellCommand::haveTool("mkfs.fat") || !PartitionedLoopDevice::available())
        GTEST_SKIP() << "dosfstools or sfdisk is not installed";
    const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
    const std::string image = scratch.write("card.img", std::string(16 << 20, '\0'));
    ASSERT_EQ(ShellCommand::run(sbin + "mkfs.fat -n BARE " + quote(image) + " >/dev/null").exitCode, 0);
    const std::string table = scratch.write("table.img", randomBytes(16 << 20, 11));
    ASSERT_EQ(ShellCommand::run("printf 'label: dos\\nstart=2048, type=c\\n' | " + sbin + "sfdisk -q " + quote(table) +
                                " >/dev/null 2>&1")
                  .exitCode,
              0);
    LoopDevice card(image);
    ASSERT_TRUE(card.ok()) << "losetup failed";
    TestDevice& volume = addDevice("LD:card", card.node(), (16 << 20) / 512, 512, Devices::dcLogical);
    addDevice("PD:card", card.node(), (16 << 20) / 512).addVolume(&volume);
    auto first = restore("PD:card", table);
    Operation* restored = first.get();
    auto format = std::make_unique<OperationFormat>("LD:card");
    format->recordDevice(volume);
    Operation* queued = format.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(first));
    manager.addOperation(std::move(format));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(restored->getStatus().state, osCompleted);
    EXPECT_EQ(queued->getStatus().state, osNotRun);
    EXPECT_EQ(queued->getNotRunCause(), Operation::kCauseAnotherVolume);
    EXPECT_EQ(queued->getStartTime(), 0u) << "it ran";
    EXPECT_EQ(ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M"), ShellCommand::md5sumOf(table))
        << "the restored card was written";
}

// A wiped disk loses the partitions its old table made: the kernel reads the
// (now empty) table again at the end of the run, so a rescan lists none.
TEST_F(RepairLoopTest, AWipedDiskLosesItsOldPartitions) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
    const std::string image = scratch.write("card.img", randomBytes(8 << 20, 9));
    PartitionedLoopDevice card(image, "label: dos\nstart=2048, type=c\n", 1);
    ASSERT_TRUE(card.ok());
    const std::string name = std::filesystem::path(card.node()).filename().string();
    const std::string partition = "/sys/block/" + name + "/" + name + "p1";
    ASSERT_TRUE(std::filesystem::exists(partition));
    addDevice("PD:card", card.node(), 16384);
    ASSERT_EQ(run(std::make_unique<OperationWipe>("PD:card")).state, osCompleted);
    EXPECT_FALSE(std::filesystem::exists(partition)) << "the old partition is still known";
    // Buffered reads see the wiped blocks too.
    EXPECT_EQ(ShellCommand::run("cmp -n " + std::to_string(8 << 20) + " " + quote(card.node()) + " /dev/zero").exitCode,
              0);
}

}  // namespace
