/*
 * Runs the Linux transport, and the operation manager above it, against an ordinary 64 KiB file
 * instead of a device node. Queries and commands must then fail with mapped errors, and a failed
 * opening must stick to the manager. Other tests cover who closes a handle and, with no device at
 * all, how the host and driver status of SG_IO become an error code.
 */
#include "devop/ScsiTransportLinux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "devop/ATACommandIdentifyDevice.h"
#include "devop/DeviceOperationManager.h"
#include "devop/SCSICommand.h"
#include "SgIoStatus.h"

using namespace DevOp;
namespace Error = Platform::Error;

namespace {

// A raw image file: a node that is no SCSI device at all.
class ImageFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() writes the chosen name over the X's, so this has to be a writable array.
        char folder[] = "/tmp/devop-test-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        m_path = m_folder + "/Backup.IMG";
        std::ofstream(m_path, std::ios::binary) << std::string(64 * 1024, '\0');
    }
    // The file goes first, because rmdir() removes only an empty folder.
    void TearDown() override {
        ::unlink(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }
    std::string m_folder;
    std::string m_path;
};

TEST_F(ImageFile, OpeningFailsWithAMappedErrorAndStaysFailed) {
    DeviceOperationManager manager(m_path);
    EXPECT_EQ(manager.getPersistentResult(), resInvalidRequestType);
    EXPECT_EQ(manager.getHandle(), kInvalidHandle);
    EXPECT_EQ(manager.getDeviceType(), dtUnknown);

    ATACommandIdentifyDevice identify;
    SCSICommandInquiry inquiry;
    // Each execute() returns the result kept from opening, whichever kind of command it gets.
    EXPECT_EQ(manager.execute(identify), resInvalidRequestType);
    EXPECT_EQ(manager.execute(inquiry), resInvalidRequestType);
}

TEST_F(ImageFile, MissingNodes) {
    // A missing last name and a missing parent folder give different results.
    EXPECT_EQ(DeviceOperationManager(m_folder + "/missing").getPersistentResult(), resNotFound);
    EXPECT_EQ(DeviceOperationManager(m_folder + "/no/such/node").getPersistentResult(),
              resDirectoryNotFound);
}

TEST_F(ImageFile, TransportRefusesEveryCommand) {
    ScsiTransportLinux transport;
    // Opening the plain file works at this level; the refusals come from the calls below.
    ASSERT_EQ(transport.open(m_path, EOpenMode::ReadOnly), Error::Success);
    ASSERT_NE(transport.getHandle(), kInvalidHandle);

    uint32_t type = 0;
    EXPECT_NE(transport.queryIsVolume(), Error::Success);
    EXPECT_EQ(transport.queryMediaDeviceType(type), Error::InvalidFunction);
    StorageDescriptor descriptor;
    EXPECT_NE(transport.queryStorageDescriptor(descriptor), Error::Success);

    ScsiPassThroughRequest scsi;
    scsi.cdb[0] = 0x12;
    scsi.cdbLength = 6;
    EXPECT_EQ(transport.sendScsi(scsi), Error::NotSupported);
    AtaPassThroughRequest ata;
    EXPECT_EQ(transport.sendAta(ata, false), Error::NotSupported);
    uint8_t data[512];
    EXPECT_EQ(transport.sendSmart(ESmartRequest::Identify, data), Error::NotSupported);

    transport.close();
    EXPECT_EQ(transport.getHandle(), kInvalidHandle);
    // The same request now fails for its handle, no longer for the kind of node.
    EXPECT_EQ(transport.sendScsi(scsi), Error::InvalidHandle);
}

TEST_F(ImageFile, AdoptedHandleStaysOpen) {
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        ScsiTransportLinux transport;
        transport.adopt(fd);
        EXPECT_EQ(transport.getHandle(), fd);
    }
    // The transport is gone by now. F_GETFD gives -1 on a closed descriptor, so this shows that an
    // adopted handle still belongs to the caller.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    ::close(fd);
}

// A request that SG_IO accepted but the host or driver did not complete is a
// failure; a device's answer, sense included, is not.
TEST(SgIoOutcome, HostAndDriverErrorsFailTheRequest) {
    struct Case {
        unsigned host, driver;
        Platform::WinError expected;
    };
    // Only the low half of the driver status counts: 0x18 is 0x08, sense present, plus a
    // suggestion bit. A host error decides even when sense is present, as with 0x04 and 0x08.
    const Case cases[] = {
        {0x00, 0x00, Error::Success},      // GOOD, or a check condition judged by the caller
        {0x00, 0x08, Error::Success},      // sense data included
        {0x00, 0x18, Error::Success},      // suggestion bits only
        {0x01, 0x00, Error::DevNotExist},  // no connect
        {0x04, 0x08, Error::DevNotExist},  // bad target
        {0x03, 0x00, Error::Timeout},      // host time-out
        {0x07, 0x00, Error::IoDevice},     // host error
        {0x00, 0x06, Error::Timeout},      // driver time-out
        {0x00, 0x04, Error::IoDevice},     // driver error
    };
    for (const auto& c : cases)
        EXPECT_EQ(sgIoOutcome(c.host, c.driver), c.expected) << std::hex << c.host << "/" << c.driver;
}

}  // namespace
