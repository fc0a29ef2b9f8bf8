/*
 * Checks how DeviceOperationManager opens, classifies and drives a device, with a scripted
 * FakeDevice in place of hardware. A test first sets the device's answers, then builds the
 * manager, whose construction already opens and probes the device, so handlers needed by the probe
 * must be in place before that. The test then reads back device type, access method, result codes,
 * log text and the device's counters, which show how many requests went out and by which route.
 * Replacing a handler after construction changes what later commands see without altering the
 * classification already made.
 */
#include "devop/DeviceOperationManager.h"

#include <gtest/gtest.h>

#include <optional>

#include "FakeTransport.h"
#include "testsupport/LogCapture.h"
#include "TestCommands.h"
#include "devop/ATACommandIdentifyDevice.h"
#include "devop/DeviceOperationManagerWin.h"
#include "devop/SCSICommand.h"
#include "framework/ErrorMap.h"

using namespace DevOp;
using Bytes = std::vector<uint8_t>;
namespace Error = Platform::Error;

namespace {

// The two drives differ in model, serial and firmware, so a test can tell from any of these fields
// which drive answered.
const Bytes kDriveA = makeIdentify("ACME DISK 500", "SN-A-0001", "FW1");
const Bytes kDriveB = makeIdentify("OTHER DISK 250", "SN-B-0002", "FW2");

// An ATA drive on libata: the ATA pass-through answers with the IDENTIFY data.
void scriptLibataDrive(FakeDevice& device, const Bytes& identify) {
    // The data is captured by value because the handler is stored in the device and runs long
    // after this function has returned.
    device.onAta = [identify](AtaPassThroughRequest& request, bool) {
        // Commands without data-in get the status alone. Otherwise the full 512 bytes are copied
        // whatever length the request states, so the buffer must hold at least that much.
        if (request.ataFlags & AtaPassThroughRequest::flagDataIn)
            std::memcpy(request.dataBuffer, identify.data(), identify.size());
        // Index 6 holds the command on the way out and the status on the way back. 0x50 is ready
        // with the error bit clear, so the command counts as successful.
        request.currentTaskFile[6] = 0x50;
        return Platform::WinError(0);
    };
    device.onScsi = [](ScsiPassThroughRequest&) { return Platform::WinError(0); };
}

// A SAT bridge: ATA commands in 0x85 CDBs; `answer0` and `answer1` are what
// IDENTIFY returns for the device bit clear and set (none: the CDB is refused).
void scriptSATBridge(FakeDevice& device, std::optional<Bytes> answer0, std::optional<Bytes> answer1) {
    // Each return spells out WinError because a lambda without a declared return type needs the
    // same type from all its returns.
    device.onScsi = [answer0, answer1](ScsiPassThroughRequest& request) {
        if (request.cdb[0] == 0x85) {
            // Bit 0x10 of CDB byte 13 is the device bit of the ATA device register: 0x00 selects
            // answer0 and 0x10 selects answer1.
            const auto& answer = (request.cdb[13] & 0x10) ? answer1 : answer0;
            if (!answer) {
                // A refusal is still a delivered request: the transport returns 0 and the check
                // condition with its sense carries the bad news.
                putIllegalRequestSense(request);
                return Platform::WinError(0);
            }
            // The ATA command in byte 14 is not looked at, so a sector read receives the IDENTIFY
            // data as well.
            std::memcpy(request.dataBuffer, answer->data(), answer->size());
            putATAReturnSense(request, 0x50);
        }
        // CDBs other than 0x85 succeed without data or sense. That is enough for the bridge to
        // pass as a plain SCSI device when no ATA device can be chosen.
        return Platform::WinError(0);
    };
}

// A card reader that knows INQUIRY only and refuses every ATA CDB.
void scriptInquiryOnlyReader(FakeDevice& device) {
    device.onScsi = [](ScsiPassThroughRequest& request) {
        if (request.cdb[0] == 0x12) {
            // Peripheral type 0 in the first INQUIRY byte means a direct access block device, that
            // is, a disk.
            request.dataBuffer[0] = 0x00;
            return Platform::WinError(0);
        }
        putIllegalRequestSense(request);
        return Platform::WinError(0);
    };
}

// The manager owns the transport, while the device is shared with the test. The test can therefore
// change handlers while the manager lives and read the counters after it is gone.
std::unique_ptr<DeviceOperationManager> openFake(const std::shared_ptr<FakeDevice>& device,
                                                 const std::string& path = "/dev/sdx") {
    return std::make_unique<DeviceOperationManager>(path, std::make_unique<FakeTransport>(device));
}

// A cast to a reference throws std::bad_cast if the implementation is of another type, so a wrong
// back end fails the test instead of yielding a null pointer.
DeviceOperationManagerWin& backEnd(DeviceOperationManager& manager) {
    return dynamic_cast<DeviceOperationManagerWin&>(*manager.getImpl());
}

TEST(DeviceOperationManager, LibataDriveIsReachedDirectly) {
    auto device = std::make_shared<FakeDevice>();
    scriptLibataDrive(*device, kDriveA);
    auto manager = openFake(device);

    ASSERT_EQ(manager->getPersistentResult(), resOK);
    EXPECT_EQ(manager->getDeviceType(), dtATA);
    EXPECT_EQ(backEnd(*manager).getAccessMethod(), amATADirect);
    EXPECT_STREQ(manager->getPath(), "/dev/sdx");
    // Opened read-only, the first attempt without exclusivity.
    ASSERT_EQ(device->opens, std::vector<EOpenMode>{EOpenMode::ReadOnly});
    EXPECT_FALSE(manager->isExclusive());
    EXPECT_FALSE(manager->hasWriteAccess());
    EXPECT_TRUE(manager->hasReadAccess());
    EXPECT_TRUE(manager->hasCommandAccess());

    ATACommandIdentifyDevice identify;
    EXPECT_EQ(manager->execute(identify), resOK);
    EXPECT_FALSE(identify.isError());
    EXPECT_EQ(std::memcmp(identify.getBuffer(), kDriveA.data(), 512), 0);
    // Variant 0 stands for the direct request. The variant becomes 1 once the manager has switched
    // to the buffered one.
    EXPECT_EQ(backEnd(*manager).getATAPassThroughVariant(), 0);
    EXPECT_EQ(device->ataDirectCalls, 2);  // the probe and the command
    EXPECT_EQ(device->ataBufferedCalls, 0);
    EXPECT_EQ(device->scsiCalls, 0);

    // Destroying the manager must close the handle it opened. The test's own shared_ptr keeps the
    // counters readable afterwards.
    manager.reset();
    EXPECT_EQ(device->closes, 1);
}

TEST(DeviceOperationManager, SATBridgeIgnoringDeviceBitUsesDevice0) {
    auto device = std::make_shared<FakeDevice>();
    // Identical IDENTIFY data for both device numbers means one drive that ignores the bit, so no
    // descriptor is needed to decide and number 0 is taken.
    scriptSATBridge(*device, kDriveA, kDriveA);
    auto manager = openFake(device);

    ASSERT_EQ(manager->getPersistentResult(), resOK);
    EXPECT_EQ(manager->getDeviceType(), dtATAOverSCSI);
    EXPECT_EQ(backEnd(*manager).getAccessMethod(), amATAOverSCSI);
    EXPECT_EQ(backEnd(*manager).getDeviceNumber(), 0);

    // Drops the CDBs of the probe, so that index 0 below is the command under test.
    device->cdbs.clear();
    ATACommandIdentifyDevice identify;  // names no device
    EXPECT_EQ(manager->execute(identify), resOK);
    // The command now carries the device the manager filled in. Its numbering starts at one:
    // device 0 shows as 1 here, and device 1 shows as 2 in the next test.
    EXPECT_EQ(identify.getMasterSlave(), 1);
    ASSERT_EQ(device->cdbs.size(), 1u);
    // Byte 1 is PIO data-in, protocol 4 shifted left by one. Byte 2, 0x0E, is 0x08 for the
    // direction, 0x04 for lengths in blocks and 0x02 for a length taken from the count field. Byte
    // 6 is the count, byte 13 the device register with its bit clear, and byte 14 the command
    // 0xEC.
    EXPECT_EQ(device->cdbs[0], (Bytes{0x85, 0x08, 0x0E, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x00, 0x00, 0xEC, 0x00}));
    EXPECT_EQ(identify.getStatus(), 0x50);
    EXPECT_EQ(std::memcmp(identify.getBuffer(), kDriveA.data(), 512), 0);
}

TEST(DeviceOperationManager, BridgeAnsweringOnlyDevice1) {
    auto device = std::make_shared<FakeDevice>();
    // Device 0 refuses the CDB, so drive B behind device 1 is the sole candidate and is chosen
    // without comparing names.
    scriptSATBridge(*device, std::nullopt, kDriveB);
    auto manager = openFake(device);

    ASSERT_EQ(manager->getPersistentResult(), resOK);
    EXPECT_EQ(manager->getDeviceType(), dtATAOverSCSI);
    EXPECT_EQ(backEnd(*manager).getDeviceNumber(), 1);

    device->cdbs.clear();
    ReadSectors read(1);
    ASSERT_TRUE(read.setLBA(5));
    EXPECT_EQ(manager->execute(read), resOK);
    ASSERT_EQ(device->cdbs.size(), 1u);
    // The probe's choice must reach ordinary commands too: without the device bit this bridge
    // would refuse the read.
    EXPECT_EQ(device->cdbs[0][13] & 0x10, 0x10);
    EXPECT_EQ(read.getMasterSlave(), 2);
}

// One way of choosing between two drives: what the OS reports about the device and its path, and
// the outcome. deviceNumber is compared only when resolved is true, and log is a fragment that
// must occur in the captured log.
struct DeviceNumberCase {
    const char* name;
    StorageDescriptor descriptor;
    std::string path;
    bool resolved;
    int32_t deviceNumber;
    const char* log;
};

// Both device numbers answer with different drives, so the manager has to match the storage
// descriptor, and failing that the path, against the IDENTIFY data.
TEST(DeviceOperationManager, TwoDifferentDrivesBehindOneBridge) {
    // The descriptor fields are vendor, product, revision and serial, in that order. Vendor and
    // product are joined with a blank, so "ACME" and "DISK 500" match the model 'ACME DISK 500'.
    // In the revision case "X" and "Y" match neither model, which leaves 'FW2' to pick device 1.
    // The quoted values in the log are the descriptor's, then device 0's, then device 1's.
    const DeviceNumberCase cases[] = {
        {"product names drive B", {"", "OTHER DISK 250", "", ""}, "/dev/sdx", true, 1,
         "Using DeviceNumber 1 for /dev/sdx - based on Models 'OTHER DISK 250' - 'ACME DISK 500' - "
         "'OTHER DISK 250'"},
        {"vendor and product name drive A", {"ACME", "DISK 500", "", ""}, "/dev/sdx", true, 0,
         "based on Models 'ACME DISK 500'"},
        {"revision names drive B", {"X", "Y", "FW2", ""}, "/dev/sdx", true, 1,
         "based on Revision 'FW2' - 'FW1' - 'FW2'"},
        {"hex serial names drive A", {"", "", "", "4e53412d302d30302031"}, "/dev/sdx", true, 0,
         "based on Serial 'SN-A-0001'"},
        {"path names device 1", {}, "usbstor#disk&ven&1#{53f56307}", true, 1, "based on Path"},
        {"nothing decides", {}, "/dev/sdx", false, -1, "Could not determine device number for /dev/sdx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<FakeDevice>();
        scriptSATBridge(*device, kDriveA, kDriveB);
        device->descriptor = c.descriptor;
        // Capture has to start before the manager is built, because the choice is made and logged
        // during construction.
        LogCapture log;
        auto manager = openFake(device, c.path);
        EXPECT_TRUE(log.contains(c.log)) << c.log;
        if (c.resolved) {
            ASSERT_EQ(manager->getPersistentResult(), resOK);
            EXPECT_EQ(manager->getDeviceType(), dtATAOverSCSI);
            EXPECT_EQ(backEnd(*manager).getDeviceNumber(), c.deviceNumber);
        } else {
            // The bridge still answers INQUIRY: a plain SCSI device.
            ASSERT_EQ(manager->getPersistentResult(), resOK);
            EXPECT_EQ(manager->getDeviceType(), dtSCSI);
        }
    }
}

TEST(DeviceOperationManager, InquiryOnlyReaderIsSCSI) {
    auto device = std::make_shared<FakeDevice>();
    scriptInquiryOnlyReader(*device);
    auto manager = openFake(device);

    ASSERT_EQ(manager->getPersistentResult(), resOK);
    EXPECT_EQ(manager->getDeviceType(), dtSCSI);
    EXPECT_EQ(backEnd(*manager).getAccessMethod(), amSCSI);
    EXPECT_FALSE(manager->isSMARTCapable());

    SCSICommandInquiry inquiry;
    EXPECT_EQ(manager->execute(inquiry), resOK);
    // The probe has sent CDBs of its own, so the last one is looked at. Bytes 3 and 4 hold the
    // allocation length with the high byte first: 0x0400 is 1024.
    EXPECT_EQ(device->cdbs.back(), (Bytes{0x12, 0x00, 0x00, 0x04, 0x00, 0x00}));

    // An ATA command on a SCSI device goes to the ATA pass-through, which refuses it.
    ATACommandIdentifyDevice identify;
    // onAta is not set, so the fake answers NotSupported, which the caller sees as
    // resInvalidRequestType.
    EXPECT_EQ(manager->execute(identify), resInvalidRequestType);
}

TEST(DeviceOperationManager, SMARTOnlyDrive) {
    auto device = std::make_shared<FakeDevice>();
    // SCSI requests fail here and ATA requests have no handler, so SMART is the one route left.
    // The drive still counts as ATA, but its access method is amOther.
    device->onScsi = [](ScsiPassThroughRequest&) { return Error::IoDevice; };
    device->onSmart = [](ESmartRequest request, uint8_t* data) {
        // Other SMART requests succeed and leave the buffer as it was. Identify writes 512 bytes,
        // which sets the least size for a caller's buffer.
        if (request == ESmartRequest::Identify) std::memcpy(data, kDriveA.data(), 512);
        return Platform::WinError(0);
    };
    auto manager = openFake(device);
    ASSERT_EQ(manager->getPersistentResult(), resOK);
    EXPECT_EQ(manager->getDeviceType(), dtATA);
    EXPECT_EQ(backEnd(*manager).getAccessMethod(), amOther);
    EXPECT_TRUE(manager->isSMARTCapable());

    uint8_t data[512] = {};
    EXPECT_EQ(manager->sendSMART(ESmartRequest::Identify, data), resOK);
    EXPECT_EQ(std::memcmp(data, kDriveA.data(), 512), 0);
}

// Covers both ways in which opening can fail: the node cannot be opened at all, or it opens but no
// probe gets an answer. Either way the result is kept and returned for later commands.
TEST(DeviceOperationManager, FailedOpenIsReturnedForEveryCommandWithoutTouchingTheDevice) {
    struct Case {
        const char* name;
        std::map<EOpenMode, Platform::WinError> openErrors;
        std::function<Platform::WinError(ScsiPassThroughRequest&)> onScsi;
        ResultCode expected;
    };
    // The first two cases list an error for both open modes, because a failed read-only open is
    // followed by a read-write attempt that would otherwise succeed. The third has no open errors
    // and fails in the probes instead.
    const Case cases[] = {
        {"missing node",
         {{EOpenMode::ReadOnly, Error::FileNotFound}, {EOpenMode::ReadWrite, Error::FileNotFound}},
         nullptr, resNotFound},
        {"access denied",
         {{EOpenMode::ReadOnly, Error::AccessDenied}, {EOpenMode::ReadWrite, Error::AccessDenied}},
         nullptr, resAccessDenied},
        {"answers no probe", {}, [](ScsiPassThroughRequest&) { return Error::IoDevice; }, resIOError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_shared<FakeDevice>();
        device->openErrors = c.openErrors;
        device->onScsi = c.onScsi;
        auto manager = openFake(device);

        EXPECT_EQ(manager->getPersistentResult(), c.expected);
        EXPECT_EQ(manager->getHandle(), kInvalidHandle);
        EXPECT_EQ(manager->getDeviceType(), dtUnknown);
        EXPECT_EQ(manager->getPath(), nullptr);
        EXPECT_FALSE(manager->hasReadAccess());
        // In the "answers no probe" case the transport did open, so a false value here shows that
        // the manager closed it again.
        EXPECT_FALSE(device->open);

        // allCalls also counts opens and queries, so an equal count afterwards rules out a quiet
        // reopen as well as a command.
        const int callsBefore = device->allCalls();
        ATACommandIdentifyDevice identify;
        SCSICommandInquiry inquiry;
        uint8_t data[512];
        EXPECT_EQ(manager->execute(identify), c.expected);
        EXPECT_EQ(manager->execute(inquiry), c.expected);
        EXPECT_EQ(manager->sendSMART(ESmartRequest::Identify, data), c.expected);
        EXPECT_EQ(device->allCalls(), callsBefore);
    }
}

TEST(DeviceOperationManager, OpenAttemptsAndAccessFlags) {
    auto device = std::make_shared<FakeDevice>();
    scriptInquiryOnlyReader(*device);
    // Read-write has no entry and therefore succeeds, so the second attempt is the one that yields
    // the handle and the write access.
    device->openErrors = {{EOpenMode::ReadOnly, Error::AccessDenied}};
    auto manager = openFake(device);
    ASSERT_EQ(manager->getPersistentResult(), resOK);
    EXPECT_EQ(device->opens, (std::vector<EOpenMode>{EOpenMode::ReadOnly, EOpenMode::ReadWrite}));
    EXPECT_FALSE(manager->isExclusive());
    EXPECT_TRUE(manager->hasWriteAccess());
    EXPECT_TRUE(manager->hasReadAccess());

    // Exclusive-first tries the exclusive open before anything else.
    auto device2 = std::make_shared<FakeDevice>();
    scriptInquiryOnlyReader(*device2);
    // The back end is used without the manager around it so that the test can pass the exclusive
    // flag to open itself.
    DeviceOperationManagerWin win(std::make_unique<FakeTransport>(device2));
    ASSERT_EQ(win.open("/dev/sdx", true), resOK);
    EXPECT_EQ(device2->opens, std::vector<EOpenMode>{EOpenMode::ExclusiveReadWrite});
    EXPECT_TRUE(win.isExclusive());
    EXPECT_TRUE(win.hasWriteAccess());
    // A second open while a handle is held.
    EXPECT_EQ(win.open("/dev/sdy", false), resBusy);
}

// Two error codes mean that the direct request is not supported. The manager then repeats the
// command buffered and remembers this for later commands.
TEST(DeviceOperationManager, DirectRefusedFallsBackToBufferedOnceAndForGood) {
    for (const auto refusal : {Error::InvalidParameter, Error::NotSupported}) {
        SCOPED_TRACE(refusal);
        auto device = std::make_shared<FakeDevice>();
        // Refusing just the unbuffered form lets the two counters show which route each command
        // took.
        device->onAta = [refusal](AtaPassThroughRequest& request, bool buffered) {
            if (!buffered) return refusal;
            if (request.ataFlags & AtaPassThroughRequest::flagDataIn)
                std::memcpy(request.dataBuffer, kDriveA.data(), 512);
            request.currentTaskFile[6] = 0x50;
            return Platform::WinError(0);
        };
        auto manager = openFake(device);
        ASSERT_EQ(manager->getPersistentResult(), resOK);
        EXPECT_EQ(manager->getDeviceType(), dtATA);
        EXPECT_EQ(backEnd(*manager).getAccessMethod(), amATAIndirect);
        EXPECT_EQ(device->ataDirectCalls, 1);
        EXPECT_EQ(device->ataBufferedCalls, 1);

        // Three commands are needed to see the switch: the first still tries direct and falls
        // back, and the second and third go straight to buffered. With the probe that makes 1 + 1
        // direct calls and 1 + 3 buffered ones.
        for (int i = 0; i < 3; ++i) {
            ATACommandIdentifyDevice identify;
            EXPECT_EQ(manager->execute(identify), resOK);
            EXPECT_EQ(std::memcmp(identify.getBuffer(), kDriveA.data(), 512), 0);
        }
        EXPECT_EQ(backEnd(*manager).getATAPassThroughVariant(), 1);
        EXPECT_EQ(device->ataDirectCalls, 2);    // the probe and the first command
        EXPECT_EQ(device->ataBufferedCalls, 4);  // the probe and all three commands
    }
}

TEST(DeviceOperationManager, DirectFailingOtherwiseStaysDirect) {
    auto device = std::make_shared<FakeDevice>();
    scriptLibataDrive(*device, kDriveA);
    auto manager = openFake(device);
    ASSERT_EQ(manager->getPersistentResult(), resOK);
    // The handler is replaced after the probe, so the drive is already classified as direct when
    // the errors begin.
    device->onAta = [](AtaPassThroughRequest&, bool) { return Error::IoDevice; };
    ATACommandIdentifyDevice identify;
    EXPECT_EQ(manager->execute(identify), resIOError);
    // The second attempt shows that the first failure did not switch the route. An I/O error says
    // nothing about support for direct requests, so it is passed on as it is.
    EXPECT_EQ(manager->execute(identify), resIOError);
    EXPECT_EQ(backEnd(*manager).getATAPassThroughVariant(), 0);
    EXPECT_EQ(device->ataBufferedCalls, 0);
}

// Follows one 48-bit read through the registers: outgoing values are split over the two task
// files, and returned values are joined from them.
TEST(DeviceOperationManager, ATATaskFilesTravelBothWays) {
    auto device = std::make_shared<FakeDevice>();
    scriptLibataDrive(*device, kDriveA);
    auto manager = openFake(device);
    ASSERT_EQ(manager->getPersistentResult(), resOK);

    AtaPassThroughRequest seen;
    device->onAta = [&seen](AtaPassThroughRequest& request, bool) {
        // The request must be copied before the answer is written, because command and status
        // share the same bytes of the task file.
        seen = request;
        // The order is error, count, three LBA bytes, device and status. Status 0x51 has the error
        // bit set, and error 0x04 is an aborted command.
        const uint8_t current[8] = {0x04, 0x08, 0x11, 0x22, 0x33, 0x40, 0x51, 0};
        const uint8_t previous[8] = {0, 0x01, 0x44, 0x55, 0x66, 0, 0, 0};
        std::memcpy(request.currentTaskFile, current, 8);
        std::memcpy(request.previousTaskFile, previous, 8);
        return Platform::WinError(0);
    };
    ReadDMAExt read(8, 8);
    // The low three LBA bytes go to the current file as D0, C0, B0. The next byte, A0, goes to the
    // previous file and the top two bytes are zero.
    ASSERT_TRUE(read.setLBA(0x0000A0B0C0D0ull));
    LogCapture log;
    // The result is resOK although the drive reports an error: it tells whether the request was
    // delivered, and the drive's verdict is read from the command itself.
    EXPECT_EQ(manager->execute(read), resOK);

    EXPECT_EQ(seen.ataFlags, AtaPassThroughRequest::flagDrdyRequired |
                                 AtaPassThroughRequest::flagDataIn |
                                 AtaPassThroughRequest::flag48Bit | AtaPassThroughRequest::flagUseDMA);
    EXPECT_EQ(seen.dataTransferLength, 8u * 512);
    EXPECT_EQ(seen.timeoutSeconds, 10u);
    EXPECT_EQ(Bytes(seen.currentTaskFile, seen.currentTaskFile + 8),
              (Bytes{0x00, 0x08, 0xD0, 0xC0, 0xB0, 0x00, 0x25, 0x00}));
    EXPECT_EQ(Bytes(seen.previousTaskFile, seen.previousTaskFile + 8),
              (Bytes{0x00, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00}));

    EXPECT_TRUE(read.isError());
    EXPECT_EQ(read.getError(), 0x04);
    // The previous file supplies the high byte, 0x01, and the current file the low byte, 0x08. The
    // LBA is joined the same way, with 0x665544 from the previous file above 0x332211 from the
    // current one.
    EXPECT_EQ(read.getReturnedSectorCount(), 0x0108);
    EXPECT_EQ(read.getReturnedLBA(), 0x665544332211ull);
    EXPECT_TRUE(log.contains(Log::llDebug,
                             "ATA READ DMA EXT (MS 0) on /dev/sdx returned 0 Status 0x51 Error 0x4"));
}

TEST(DeviceOperationManager, SCSISendsKeepSenseAndReportIoctlFailures) {
    auto device = std::make_shared<FakeDevice>();
    scriptInquiryOnlyReader(*device);
    auto manager = openFake(device);
    ASSERT_EQ(manager->getPersistentResult(), resOK);

    // A check condition is a delivered request: the caller judges the sense.
    SCSICommand refused(0xA1, ddIn, cdb12);
    EXPECT_EQ(manager->execute(refused), resOK);
    // Sense key 5 is ILLEGAL REQUEST and status 2 is CHECK CONDITION, just as
    // putIllegalRequestSense wrote them.
    EXPECT_EQ(refused.getSense().getSenseKey(), 5u);
    EXPECT_EQ(refused.getSense().getSCSIStatus(), 2u);

    device->onScsi = [](ScsiPassThroughRequest&) { return Error::AccessDenied; };
    LogCapture log;
    SCSICommandInquiry inquiry;
    EXPECT_EQ(manager->execute(inquiry), resAccessDenied);
    EXPECT_TRUE(log.contains(Log::llWarning, "ioctl SCSI_PTD failed for INQUIRY: 5 (" +
                                                 Utils::getOSErrorText(Error::AccessDenied) + ")"));
    // The raw OS code stays available beside the result code that it was mapped to.
    EXPECT_EQ(backEnd(*manager).getLastOSError(), Error::AccessDenied);

    // A 32-byte CDB does not fit the request.
    SCSICommand longCdb(0x7F, ddNone, cdb32);
    EXPECT_EQ(manager->execute(longCdb), resNotSupported);
}

TEST(DeviceOperationManager, VolumeIsNotProbed) {
    auto device = std::make_shared<FakeDevice>();
    device->isVolume = true;
    auto manager = openFake(device, "/dev/sdx1");
    EXPECT_EQ(manager->getPersistentResult(), resOK);
    EXPECT_EQ(manager->getDeviceType(), dtVolume);
    // commandCalls leaves out opens and queries, so the volume query itself does not spoil this
    // check.
    EXPECT_EQ(device->commandCalls(), 0);
}

TEST(DeviceOperationManager, MediaQueryOutcomes) {
    {
        // An optical drive is not a disk: the open fails, the handle is closed.
        auto device = std::make_shared<FakeDevice>();
        device->mediaType = kFileDeviceCDROM;
        scriptInquiryOnlyReader(*device);
        LogCapture log;
        auto manager = openFake(device, "/dev/sr0");
        EXPECT_EQ(manager->getPersistentResult(), resInternalError);
        EXPECT_TRUE(log.contains(Log::llWarning, "Unhandled DeviceType 2"));
        EXPECT_EQ(device->closes, 1);
        // The media type is judged before probing, so an unsuitable device never receives a
        // command.
        EXPECT_EQ(device->commandCalls(), 0);
    }
    {
        // A failed query still probes.
        auto device = std::make_shared<FakeDevice>();
        // The fake still fills in the disk type, but the returned error is what counts. A failed
        // media query does not rule the device out.
        device->mediaError = Error::NotSupported;
        scriptInquiryOnlyReader(*device);
        auto manager = openFake(device);
        EXPECT_EQ(manager->getPersistentResult(), resOK);
        EXPECT_EQ(manager->getDeviceType(), dtSCSI);
    }
}

TEST(DeviceOperationManager, ATAOverSCSIWithoutDeviceIsAConfigurationError) {
    auto device = std::make_shared<FakeDevice>();
    scriptSATBridge(*device, kDriveA, kDriveA);
    // This back end is never opened, so no device number has been determined and the 0x85 route
    // must fail before it sends anything.
    DeviceOperationManagerWin win(std::make_unique<FakeTransport>(device));
    ATACommandIdentifyDevice identify;
    EXPECT_EQ(win.executeATAOverSCSI(identify), resInvalidConfiguration);
    EXPECT_EQ(device->scsiCalls, 0);

    // The 0xCC carriage needs no device and carries the current registers.
    EXPECT_EQ(win.executeATAOverSCSICC(identify), resOK);
    ASSERT_EQ(device->cdbs.size(), 1u);
    // Bytes 2 to 9 are the eight current registers in task file order: the count 0x01 lands in
    // byte 3 and the command 0xEC in byte 8.
    EXPECT_EQ(device->cdbs[0], (Bytes{0xCC, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xEC, 0x00}));
}

// An operation of neither the ATA nor the SCSI kind. It counts its hook calls, so the test can see
// how execute treats something it cannot send.
class OtherOperation : public IOCTLOperation {
public:
    OtherOperation() : IOCTLOperation(7) {}
    int prepared = 0, failed = 0;
    void prepare() override { ++prepared; }
    void onFailure() override { ++failed; }
};

TEST(DeviceOperationManager, OperationOfAnotherKindIsNotImplemented) {
    auto device = std::make_shared<FakeDevice>();
    scriptLibataDrive(*device, kDriveA);
    auto manager = openFake(device);
    OtherOperation other;
    // prepare runs before the kind is found to be unsupported, so onFailure must follow exactly
    // once to pair with it.
    EXPECT_EQ(manager->execute(other), resNotImplemented);
    EXPECT_EQ(other.prepared, 1);
    EXPECT_EQ(other.failed, 1);
}

TEST(DeviceOperationManager, AdoptedHandleIsNotClosed) {
    auto device = std::make_shared<FakeDevice>();
    scriptLibataDrive(*device, kDriveA);
    {
        // 42 is also the value FakeTransport reports while open. The probe still runs on an
        // adopted handle, hence the ATA type without any recorded open.
        DeviceOperationManager manager("/dev/sdx", 42, false, false, true, true,
                                       std::make_unique<FakeTransport>(device));
        EXPECT_EQ(manager.getPersistentResult(), resOK);
        EXPECT_EQ(manager.getDeviceType(), dtATA);
        EXPECT_TRUE(device->opens.empty());
    }
    // Checked after the inner scope, when the manager is gone. Adopting marks the device as open,
    // so a close by the manager would have been counted here.
    EXPECT_EQ(device->closes, 0);
}

}  // namespace
