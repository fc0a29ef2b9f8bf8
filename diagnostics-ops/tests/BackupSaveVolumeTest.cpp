// Backups that end incomplete, cancelled or failed, into a local folder and
// onto volumes without links or a rename that never replaces (FAT and NTFS
// through FUSE, FAT through the kernel): the image written so far is kept
// under its partial name, and a file it was to replace stays as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "TestDevices.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "framework/ErrorMap.h"
#include "platform/LastError.h"
#include "testsupport/AppendOnlyFolder.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UnreadableImage.h"
#include "testsupport/VolumeMount.h"

namespace {

namespace fs = std::filesystem;

TEST(BackupSaveVolumeTest, AnIncompleteImageGetsItsPartialNameOnEveryVolume) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without the unreadable_image_fs helper";
#else
    constexpr uint64_t kBlocks = 8192;
    constexpr uint64_t kStuck = 4096;  // the card stops answering (or fails) in the fifth chunk
    ScratchFolder scratch;
    const std::string card = scratch.write("card.img", TestSupport::randomBytes(kBlocks * 512, 21));
    fs::create_directories(scratch / "local");
    // A volume that cannot be mounted here is passed over (told in the output,
    // in words that do not mark the whole test skipped).
    VolumeMount volumes[] = {VolumeMount(VolumeMount::Kind::fatFuse), VolumeMount(VolumeMount::Kind::ntfsFuse),
                             VolumeMount(VolumeMount::Kind::fatKernel)};
    std::vector<std::pair<std::string, std::string>> folders{{"a local folder", scratch / "local"}};
    for (const VolumeMount& volume : volumes) {
        if (volume.isMounted())
            folders.emplace_back(volume.name(), volume.path());
        else
            std::cout << "note: " << volume.name() << " is not mountable here\n";
    }
    struct Case {
        const char* name;
        UnreadableImage::Fault fault;
        bool replacing;
    };
    const Case cases[] = {
        {"cancelled", UnreadableImage::Fault::hang, false},
        {"cancelled, replacing", UnreadableImage::Fault::hang, true},
        {"failed", UnreadableImage::Fault::fail, false},
        {"failed, replacing", UnreadableImage::Fault::fail, true},
    };
    for (const auto& [folderName, folderPath] : folders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " into " + folderName);
            UnreadableImage served(UNREADABLE_IMAGE_FS, card, kStuck * 512, 512, c.fault);
            if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
            TestFinder finder;
            finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, served.path(), 512, kBlocks));
            const std::string image = folderPath + "/Card.IMG";
            if (c.replacing) std::ofstream(image, std::ios::binary) << "the image before";
            auto operation = std::make_unique<OperationBackup>("PD:card");
            operation->setFileName(image);
            operation->setOverwriteExisting(c.replacing);
            OperationBackup* backup = operation.get();
            OperationManager manager(finder);
            manager.addOperation(std::move(operation));
            manager.start();
            if (c.fault == UnreadableImage::Fault::hang) {
                // Cancelled while the card does not answer.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (backup->getStatus().currentSector < kStuck && std::chrono::steady_clock::now() < deadline) {
                    manager.update();
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                ASSERT_EQ(backup->getStatus().currentSector, kStuck);
                manager.requestCancel();
                served.release();
            }
            ASSERT_TRUE(runToEnd(manager));
            const OperationStatus status = backup->getStatus();
            EXPECT_EQ(status.state, osFailed);
            if (c.fault == UnreadableImage::Fault::hang) {
                EXPECT_EQ(status.result, resCancelled);
            } else {
                EXPECT_NE(status.result, resCancelled);
                EXPECT_EQ(status.currentSector, kStuck);
            }

            const std::string partial = folderPath + "/Card.partial.IMG";
            EXPECT_EQ(backup->getFileName(), partial);
            Translation::Variables variables;
            backup->exportProperties(variables);
            EXPECT_FALSE(variables.has("OperationPartialRenameError")) << variables.get("OperationPartialRenameError");
            if (c.replacing) {
                EXPECT_EQ(ScratchFolder::read(image), "the image before");
            } else {
                EXPECT_FALSE(fs::exists(image)) << "an incomplete image kept the chosen name";
            }
            ASSERT_TRUE(fs::exists(partial));
            // What was copied is the card's start, as far as the backup got.
            const uint64_t size = fs::file_size(partial);
            EXPECT_EQ(size, status.currentSector * 512);
            EXPECT_GE(size, kStuck * 512);
            const std::string head = scratch / "head.img";
            ShellCommand::run("head -c " + std::to_string(size) + " " + ShellCommand::quote(card) + " > " +
                              ShellCommand::quote(head));
            EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(head) + " " + ShellCommand::quote(partial))
                          .exitCode,
                      0);
            // Nothing else is left in the folder.
            size_t files = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folderPath)) ++files;
            EXPECT_EQ(files, c.replacing ? 2u : 1u);
            fs::remove(partial);
            fs::remove(image);
        }
    }
#endif
}

}  // namespace

namespace {

// An incomplete image that cannot be renamed keeps the name it was written
// under, and the failure is told with the system's words.
TEST(BackupSaveVolumeTest, AFailureToRenameTheIncompleteImageIsTold) {
    ScratchFolder scratch;
    const std::string card = scratch.write("card.img", std::string(200 * 512, 's'));
    AppendOnlyFolder folder(scratch / "kept");
    if (!folder.ok()) GTEST_SKIP() << "chattr +a cannot be set here";
    TestFinder finder;
    finder.add(std::make_unique<TestDevice>("PD:short", Devices::dcPhysical, card, 512, 256));
    const std::string image = folder.path() + "/Card.IMG";
    auto operation = std::make_unique<OperationBackup>("PD:short");
    operation->setFileName(image);
    OperationBackup* backup = operation.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(operation));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(backup->getStatus().state, osFailed);
    // The bytes stay under the name they were written under, never the one
    // chosen for a whole image; the status names it.
    const std::string written = image + ".qzm-part";
    EXPECT_EQ(backup->getFileName(), written);
    Translation::Variables variables;
    backup->exportProperties(variables);
    EXPECT_EQ(variables.get("OperationPartialRenameError"), Utils::getOSErrorText(Platform::fromErrno(EPERM)));
    EXPECT_EQ(variables.get("OperationFileName"), written);
    EXPECT_EQ(fs::file_size(written), 200u * 512);
    EXPECT_FALSE(fs::exists(image));
}

}  // namespace

namespace {

// A backup larger than the room left on its volume is told as a full volume,
// on every volume, also where the volume says so in other words (FAT through
// FUSE refuses the write as not permitted); what fitted is kept as partial.
TEST(BackupSaveVolumeTest, AFullVolumeIsToldAsFull) {
    ScratchFolder scratch;
    const std::string card = scratch.write("card.img", TestSupport::randomBytes(16u << 20, 5));
    VolumeMount volumes[] = {VolumeMount(VolumeMount::Kind::fatFuse), VolumeMount(VolumeMount::Kind::ntfsFuse),
                             VolumeMount(VolumeMount::Kind::fatKernel)};
    int tried = 0;
    for (const VolumeMount& volume : volumes) {
        if (!volume.isMounted()) {
            std::cout << "note: " << volume.name() << " is not mountable here\n";
            continue;
        }
        SCOPED_TRACE(volume.name());
        ++tried;
        TestFinder finder;
        finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, card, 512, (16u << 20) / 512));
        auto operation = std::make_unique<OperationBackup>("PD:card");
        operation->setFileName(volume.path() + "/Card.IMG");
        OperationBackup* backup = operation.get();
        OperationManager manager(finder);
        manager.addOperation(std::move(operation));
        manager.start();
        ASSERT_TRUE(runToEnd(manager));
        EXPECT_EQ(backup->getStatus().state, osFailed);
        EXPECT_EQ(backup->getStatus().result, resOutOfSpace);
        EXPECT_EQ(backup->getFileName(), volume.path() + "/Card.partial.IMG");
    }
    if (tried == 0) GTEST_SKIP() << "no small volume can be mounted here";
}

}  // namespace
