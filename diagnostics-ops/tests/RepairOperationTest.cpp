// Backup, restore, wipe and format, over image files and loop devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "TestDevices.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationFormat.h"
#include "diagnosticsops/OperationManager.h"
#include "diagnosticsops/OperationWipe.h"
#include "framework/TranslationVariables.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

using TestSupport::randomBytes;

using ShellCommand::quote;

class RepairOperationTest : public ::testing::Test {
protected:
    OperationStatus run(std::unique_ptr<Operation> operation) {
        return runAlone(finder, std::move(operation), &listener);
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
}

TEST_F(RepairOperationTest, BackupStopsAtTheFirstUnreadableChunk) {
    const std::string node = scratch.write("card.img", randomBytes(1500 * 512, 3));
    addDevice("PD:card", node, 3000);
    const std::string image = scratch / "Backup.IMG";
    const OperationStatus status = run(backup("PD:card", image));
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, resIncompleteIO);
    EXPECT_EQ(status.currentSector, 2048u);  // includes the chunk that failed
    EXPECT_EQ(std::filesystem::file_size(image), 1024u * 512);
}

TEST_F(RepairOperationTest, RestoreRefusesAnImageOfAnotherSize) {
    const std::string node = scratch.write("card.img", std::string(100 * 512, 'd'));
    addDevice("PD:card", node, 100);
    struct Case { int64_t delta; ResultCode expected; };
    for (const Case c : {Case{-1, resEndOfFile}, Case{1, resOutOfSpace}, Case{-512 * 100, resEndOfFile}}) {
        const std::string image = scratch.write("r.IMG", std::string(static_cast<size_t>(100 * 512 + c.delta), 'i'));
        const OperationStatus status = run(restore("PD:card", image));
        EXPECT_EQ(status.state, osFailed) << c.delta;
        EXPECT_EQ(status.result, c.expected) << c.delta;
        EXPECT_EQ(ScratchFolder::read(node), std::string(100 * 512, 'd'));
    }
    const OperationStatus missing = run(restore("PD:card", scratch / "none.IMG"));
    EXPECT_EQ(missing.result, resNotFound);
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
    struct Case { FormatFileSystem fs; bool quick; uint64_t bytes; std::vector<std::string> command; };
    const Case cases[] = {
        {ffsFAT, true, 2047ull << 20, {"mkfs.fat", "-F", "16", "/dev/x"}},
        {ffsFAT, true, (2047ull << 20) + 512, {"mkfs.fat", "-F", "32", "/dev/x"}},
        {ffsFAT, false, 64ull << 20, {"mkfs.fat", "-F", "16", "-c", "/dev/x"}},
        {ffsFAT, true, 4ull << 20, {"mkfs.fat", "-F", "12", "/dev/x"}},
        {ffsNTFS, true, 4ull << 30, {"mkfs.ntfs", "-F", "-Q", "/dev/x"}},
        {ffsNTFS, false, 1ull << 20, {"mkfs.ntfs", "-F", "/dev/x"}},
    };
    for (const Case& c : cases) {
        OperationFormat format("LD:x");
        format.setFileSystem(c.fs);
        format.setQuickFormat(c.quick);
        EXPECT_EQ(format.buildCommand("/dev/x", c.bytes), c.command) << c.bytes;
    }
    EXPECT_EQ(OperationFormat::getFileSystemName(ffsNTFS), "NTFS");
    EXPECT_EQ(OperationFormat::getFileSystemName(2), "");
}

TEST_F(RepairOperationTest, FormatOfAnImageFileChecksWithBlkidAndFsck) {
    if (!ShellCommand::haveTool("mkfs.fat") || !ShellCommand::haveTool("blkid") || !ShellCommand::haveTool("fsck.fat")) {
        GTEST_SKIP() << "dosfstools or blkid is not installed";
    }
    struct Case { uint64_t bytes; const char* version; };
    for (const Case c : {Case{64ull << 20, "FAT16"}, Case{2100ull << 20, "FAT32"}}) {
        const std::string image = scratch / "volume.img";
        std::filesystem::remove(image);
        ASSERT_EQ(ShellCommand::run("truncate -s " + std::to_string(c.bytes) + " " + quote(image)).exitCode, 0);
        addDevice("LD:vol", image, c.bytes / 512, 512, Devices::dcLogical);
        auto format = std::make_unique<OperationFormat>("LD:vol");
        Translation::Variables variables;
        format->exportProperties(variables);
        EXPECT_EQ(variables.get("OperationBlockCount"), "0");
        const OperationStatus status = run(std::move(format));
        EXPECT_EQ(status.state, osCompleted) << c.version;
        EXPECT_EQ(status.result, resOK);
        const std::string blkid = "PATH=\"$PATH:/usr/sbin:/sbin\" blkid -p -o value -s VERSION " + quote(image);
        EXPECT_EQ(ShellCommand::run(blkid).output, std::string(c.version) + "\n");
        EXPECT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" fsck.fat -n " + quote(image) + " >/dev/null").exitCode, 0);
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
    // A maker that exits non-zero: an NTFS volume far too small for it.
    if (ShellCommand::haveTool("mkfs.ntfs")) {
        addDevice("LD:tiny", image, 2048, 512, Devices::dcLogical);
        auto format = std::make_unique<OperationFormat>("LD:tiny");
        format->setFileSystem(ffsNTFS);
        const OperationStatus status = run(std::move(format));
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, resIOError);
    }
}

// A maker that prints percentages and then fails: progress follows the lines
// that begin with a number and a blank, and the exit code fails the operation.
TEST_F(RepairOperationTest, FormatProgressFromOutputAndExitCode) {
    const std::string folder = scratch / "bin";
    std::filesystem::create_directories(folder);
    const std::string maker = scratch.write("bin/mkfs.fat",
                                            "#!/bin/sh\necho '12 percent'\necho 'abc def'\necho '37 percent'\n"
                                            "echo 'x1 y'\necho '42'\nexit 3\n");
    std::filesystem::permissions(maker, std::filesystem::perms::owner_all);
    const std::string image = scratch.write("vol.img", std::string(1 << 20, '\0'));
    addDevice("LD:vol", image, 2048, 512, Devices::dcLogical);
    const std::string path = folder + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ScopedEnvironment environment("PATH", path.c_str());
    const OperationStatus status = run(std::make_unique<OperationFormat>("LD:vol"));
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, resIOError);
    EXPECT_FLOAT_EQ(status.progress, 0.37f);
    EXPECT_EQ(status.ioByteCount, (1u << 20) * 37 / 100);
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

}  // namespace
