/*
 * Checks the conversions from raw device data to readable text: identify strings, hexadecimal
 * serials, volume serials and bus types. The first three are plain functions from input to text
 * that return an empty string for unusable or empty input. Bus types take two steps, from sysfs
 * path to enumerator name and from there to the bus, and the test feeds the first result into the
 * second.
 */
#include "devices/DeviceTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/linux/PhysicalDeviceImpl.h"
#include "devices/linux/SysfsDeviceSystem.h"

namespace {

// Each pair of bytes is swapped before the text is read. A, blank, C, B becomes blank, A, B, C and
// is trimmed to ABC. The zero is looked for after the swap, so Z followed by 0 ends the text
// before the Z.
TEST(DeviceTextsTest, IdentifyStringsSwapEachWordAndStopAtTheFirstZero) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // as the drive sent them
        const char* expected;
    } cases[] = {
        {"blank A, B C, then zero", {'A', ' ', 'C', 'B', 0, 0}, "ABC"},
        {"zero in a high byte ends the text", {'Y', 'X', 'Z', 0, 'W', 'V'}, "XY"},
        {"zero in a low byte ends it after the high one", {'Y', 'X', 0, 'Z', 'W', 'V'}, "XYZ"},
        {"trailing blanks and tabs trimmed", {'K', 'X', '\t', '5', ' ', ' '}, "XK5"},
        {"empty field", {0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length is passed in 16-bit words, hence half the byte count.
        EXPECT_EQ(c.expected, Devices::decodeIdentifyString(c.bytes.data(), c.bytes.size() / 2));
    }
    EXPECT_EQ("", Devices::decodeIdentifyString(nullptr, 4));
}

// Two hex digits make a byte, and the bytes are then swapped in pairs: 32 31 44 33 reads as 2, 1,
// D, 3 and becomes 123D.
TEST(DeviceTextsTest, HexSerialsDecodeByteSwappedPairs) {
    struct Case {
        const char* hex;
        // A std::string, because one result contains a zero byte at which a C string comparison
        // would stop.
        std::string expected;
    } cases[] = {
        {"32314433", "123D"},
        {"2041", "A "},                                    // a blank after the first character stays
        {"2020414220", std::string("BA\0 ", 4)},          // leading blanks dropped; one zero byte is kept
        {"4A4", "\x04J"},                                 // a short last pair is read from what is there
        {"0102", ""},                                      // two control bytes: it was not hexadecimal
        {"414200 7f", ""},                                 // strtol skips the blank: 0x07 and 0x00
        {"C3A9C3A9", ""},                                  // non-ASCII bytes
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(c.expected, Devices::decodeHexSerial(c.hex));
    }
}

// The short form swaps its dash for a colon and is put in upper case. Sixteen digits keep only the
// last eight, split in the middle. Other forms are returned unchanged, letter case included.
TEST(DeviceTextsTest, VolumeSerialsFromFileSystemUuids) {
    struct Case {
        const char* uuid;
        const char* expected;
    } cases[] = {
        {"1234-abcd", "1234:ABCD"},           // FAT
        {"00C0-FFEE", "00C0:FFEE"},
        {"0123456789ABCDEF", "89AB:CDEF"},    // NTFS: the lower half
        {"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
        {"2024-01-02-03-04-05-00", "2024-01-02-03-04-05-00"},  // ISO 9660 dates stay
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        EXPECT_EQ(c.expected, Devices::volumeSerialFromUuid(c.uuid));
    }
}

// A bus found in the path outranks the subsystem: the first three disks are all scsi, yet their
// usb2, ata1 and fw1 components decide. The component needs a number after the bus name, so usbx
// falls back to the subsystem.
TEST(DeviceTextsTest, BusTypesFollowTheSysfsPath) {
    struct Case {
        const char* path;
        const char* name;
        const char* subsystem;
        const char* enumerator;
        Devices::EBusType bus;
    } cases[] = {
        {"/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "sdb", "scsi",
         "USBSTOR", Devices::btUSB},
        {"/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "sda", "scsi", "IDE",
         Devices::btATAPI},
        {"/devices/pci0000:00/0000:00:1e.0/fw1/fw1.0/host9/target9:0:0/9:0:0:0/block/sdf", "sdf", "scsi", "SBP2",
         Devices::btFireWire},
        {"/devices/platform/floppy.0/block/fd0", "fd0", "platform", "FDC", Devices::btFloppy},
        {"/devices/pci0000:00/0000:00:10.0/host2/target2:0:0/2:0:0:0/block/sdd", "sdd", "scsi", "SCSI",
         Devices::btSCSI},
        {"/devices/pci0000:00/0000:00:1d.0/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", "mmcblk0", "mmc", "MMC",
         Devices::btOther},
        {"/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", "vda", "virtio", "VIRTIO", Devices::btOther},
        {"/devices/virtual/block/loop1", "loop1", "", "", Devices::btOther},
        // A name that merely starts like a bus is none.
        {"/devices/pci0000:00/usbx/hostess/block/sdg", "sdg", "scsi", "SCSI", Devices::btSCSI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string enumerator =
            Devices::Linux::SysfsDeviceSystem::enumeratorFromPath(c.path, c.name, c.subsystem);
        EXPECT_EQ(c.enumerator, enumerator);
        EXPECT_EQ(c.bus, Devices::Linux::PhysicalDeviceImpl::busTypeFromEnumerator(enumerator));
    }
    EXPECT_EQ(Devices::btFireWire, Devices::Linux::PhysicalDeviceImpl::busTypeFromEnumerator("1394"));
    // Enumerator names are matched with their case, so the lower-case form is not recognised.
    EXPECT_EQ(Devices::btOther, Devices::Linux::PhysicalDeviceImpl::busTypeFromEnumerator("usbstor"));
}

}  // namespace
