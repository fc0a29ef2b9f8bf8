/*
 * Checks how drives and their media are found and described, from profile numbers and names up to
 * whole drives. A Manager asks its backend for drives on rescanDevices and hands out Device
 * objects, which must be looked up again after each rescan. Questions about the medium go through
 * to the backend when asked, so a Device sees a changed medium without a rescan. Libburn
 * pseudo-drives cover real files as media, and a fake backend supplies states that a file cannot
 * take.
 */
#include "discrec/Recorder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DiscTestSupport.h"
#include "FakeBackend.h"
#include "discrec/LibburnBackend.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace DiscRec;

TEST(RecorderNames, ProfilesAndNames) {
    struct Case {
        // The MMC profile number that a drive reports for its medium. Type and writability are
        // looked up separately: 0xFFFF has no known disc type and can still be written.
        int32_t profile;
        MediaType type;
        bool writable;
    } cases[] = {
        {0x08, mtUnsupported, false},  // CD-ROM
        {0x09, mtCDR, true},           {0x0A, mtCDRW, true},
        {0x10, mtUnsupported, false},  // DVD-ROM
        {0x11, mtDVDDashR, true},      {0x12, mtDVDRAM, true},
        {0x14, mtDVDDashRW, true},     {0x15, mtDVDDashRDualLayer, true},
        {0x1A, mtDVDPlusRW, true},     {0x1B, mtDVDPlusR, true},
        {0x2B, mtDVDPlusRDualLayer, true},
        {0x40, mtUnsupported, false},  // BD-ROM
        {0x41, mtBDR, true},           {0x43, mtBDRE, true},
        {0x51, mtHDDVDR, true},
        {0xFFFF, mtUnsupported, true},  // a file or device as medium
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        EXPECT_EQ(mediaTypeFromProfile(c.profile), c.type);
        EXPECT_EQ(isWritableProfile(c.profile), c.writable);
    }
    EXPECT_STREQ(getMediaLoadStateName(LoadedBlank), "LoadedBlank");
    // Numbers outside the table, above it or negative, must give the fallback text instead of
    // reading past its ends.
    EXPECT_STREQ(getMediaLoadStateName(13), "<Unknown>");
    EXPECT_STREQ(getMediaTypeName(mtBDRE), "BDRE");
    EXPECT_STREQ(getMediaTypeName(-1), "<Unknown>");
    EXPECT_STREQ(getWriteActionName(waFinalizing), "Finalizing");
    EXPECT_STREQ(getWriteActionName(7), "<Unknown>");
}

TEST(LibburnRecorders, PseudoDrivesShowMediumAndNoMedium) {
    ASSERT_TRUE(isRecordingSupported());
    ScratchFolder scratch;
    // The / binds tighter than the +, so the scratch path is joined first and then prefixed.
    const std::string disc = "stdio:" + scratch / "disc.iso";
    // An address with nothing after "stdio:" is a drive without a medium.
    DiscTest::PseudoDrives drives({disc, "stdio:"});
    // Capturing must begin before the failed lookup further down, whose log line is checked.
    LogCapture log;
    Manager manager(LibburnBackend::instance());
    manager.rescanDevices();

    Device* file = manager.findDevice(disc);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->canWrite());
    EXPECT_FALSE(file->getVendorId().empty());
    EXPECT_EQ(file->getMediaLoadState(), LoadedBlank);
    EXPECT_GT(file->getFreeSectorCount(), 0);
    EXPECT_EQ(file->getVolumePathCount(), 0u);
    // An index past the last path gives an empty string.
    EXPECT_EQ(file->getVolumePath(0), "");
    // The file reports no disc type although it is writable, in line with the 0xFFFF entry of the
    // profile table.
    EXPECT_EQ(file->getMediaType(), mtUnsupported);
    // Asked about, listed and ejected, the drive makes no file: only a write does.
    EXPECT_EQ(file->ejectMedia(), resOK);
    manager.rescanDevices();
    // The rescan has replaced the devices, so the old pointer must not be used and the id is
    // looked up again.
    file = manager.findDevice(disc);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getMediaLoadState(), LoadedBlank);
    EXPECT_FALSE(std::filesystem::exists(scratch / "disc.iso"));
    // Its file with bytes in it (a disc burnt there) is written, not blank;
    // an empty one is blank again.
    scratch.write("disc.iso", std::string(4096, 'd'));
    // The same Device object reports the new state with no rescan in between, because the file is
    // looked at when the question is asked.
    EXPECT_EQ(file->getMediaLoadState(), LoadedNotBlank);
    scratch.write("disc.iso", "");
    EXPECT_EQ(file->getMediaLoadState(), LoadedBlank);

    Device* empty = manager.findDevice("stdio:");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->canWrite());
    EXPECT_EQ(empty->getMediaLoadState(), NoMedia);
    EXPECT_EQ(empty->getMediaType(), mtUnsupported);
    EXPECT_EQ(empty->getFreeSectorCount(), 0);

    EXPECT_EQ(manager.findDevice("stdio:/nowhere/else"), nullptr);
    EXPECT_TRUE(log.contains(Log::llDebug, "Didn't find device stdio:/nowhere/else"));
    // One past the last index yields null.
    EXPECT_EQ(manager.getDevice(manager.getDeviceCount()), nullptr);

    // A rescan makes new objects for the same ids.
    manager.rescanDevices();
    Device* again = manager.findDevice(disc);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getId(), disc);
}

TEST(FakeRecorders, StatesPassThroughAndAreLoggedOncePerChange) {
    DiscTest::FakeBackend backend;
    backend.addDrive("/dev/sr7");
    // The listed profiles are CD-ROM and DVD-ROM, neither of them writable, which is what makes
    // this drive read-only.
    backend.addDrive("/dev/sr8", {{"FAKE", "ROM", "1", {0x08, 0x10}, "PHOTOS_2023"}});
    Manager manager(backend);
    manager.rescanDevices();
    // Must hold before the two devices are fetched by index.
    ASSERT_EQ(manager.getDeviceCount(), 2u);
    Device* recorder = manager.getDevice(0);
    EXPECT_TRUE(recorder->canWrite());
    EXPECT_FALSE(manager.getDevice(1)->canWrite());  // a read-only drive
    EXPECT_EQ(manager.getDevice(1)->getVolumeName(), "PHOTOS_2023");
    EXPECT_EQ(recorder->getVolumeName(), "");

    LogCapture log;
    // Each state differs from the one before it, so each round is a change and must add a log line
    // of its own.
    for (MediaLoadState state : {InvalidMedia, IncompatibleMedia, LoadedNotBlank, Locked}) {
        backend.change("/dev/sr7", [&](DiscTest::FakeDrive& d) { d.state = state; });
        EXPECT_EQ(recorder->getMediaLoadState(), state);
        // Asked a second time with nothing changed, so the count of one below proves that a
        // repeated state is not logged again.
        EXPECT_EQ(recorder->getMediaLoadState(), state);
        EXPECT_EQ(log.count(Log::llDebug, std::string("/dev/sr7: media ") + getMediaLoadStateName(state)),
                  1u);
    }
}

}  // namespace
