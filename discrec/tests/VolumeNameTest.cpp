// The volume name of the disc in a drive: ISO images made by xorriso read
// through libburn pseudo-drives, and damaged descriptor sets.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "DiscTestSupport.h"
#include "IsoVolumeName.h"
#include "discrec/LibburnBackend.h"
#include "discrec/Recorder.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

using namespace DiscRec;

// An ISO image of one small file with that volume name, made by xorriso.
std::string makeIso(const ScratchFolder& scratch, const std::string& name, const std::string& volumeName) {
    // The text file is named after the image, so that several images can share one scratch folder
    // without overwriting each other's content.
    const std::string content = scratch.write(name + ".txt", "holiday photos\n");
    const std::string iso = scratch / (name + ".iso");
    // Paths and volume name are quoted for the shell, and the error stream is joined to the output
    // so that a failure below shows xorriso's own message.
    const ShellCommand::Result made =
        ShellCommand::run("xorriso -outdev " + ShellCommand::quote(iso) + " -volid " + ShellCommand::quote(volumeName) +
                          " -map " + ShellCommand::quote(content) + " /photo.txt 2>&1");
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // string.
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return iso;
}

// The volume name as xorriso reads it back from the image.
std::string volumeNameByXorriso(const std::string& iso) {
    // Both streams are captured, so the line is found whichever one xorriso prints it on.
    const std::string info = ShellCommand::run("xorriso -indev " + ShellCommand::quote(iso) + " -pvd_info 2>&1").output;
    const std::string key = "Volume Id    : ";
    const size_t at = info.find(key);
    // A question mark stands for "no such line", which keeps a failed read apart from an empty
    // volume name.
    if (at == std::string::npos) return "?";
    // With the 15-character key at 100 and the line end at 127, the length is 127 - 100 - 15 = 12,
    // as for HOLIDAY_2024. If no line end follows, the length is huge and substr stops at the end
    // of the text.
    return info.substr(at + key.size(), info.find('\n', at) - at - key.size());
}

// Descriptor blocks by block number; a missing block cannot be read.
using Blocks = std::map<int64_t, std::vector<unsigned char>>;

// Lays out the start of an ISO 9660 volume descriptor: type in byte 0, the signature CD001 in
// bytes 1 to 5, the version in byte 6 and the volume name in bytes 40 to 71. The name field is
// filled with spaces first, so a short name is padded as on a real disc, an empty one is all
// spaces, and one over 32 characters is cut.
std::vector<unsigned char> descriptor(unsigned char type, const std::string& volumeId = std::string()) {
    std::vector<unsigned char> block(2048, 0);
    block[0] = type;
    std::memcpy(block.data() + 1, "CD001", 5);
    block[6] = 1;
    std::memset(block.data() + 40, ' ', 32);
    std::memcpy(block.data() + 40, volumeId.data(), std::min<size_t>(volumeId.size(), 32));
    return block;
}

}  // namespace

TEST(LibburnRecorders, VolumeNameOfTheDiscInTheDrive) {
    ASSERT_TRUE(isRecordingSupported());
    if (!ShellCommand::haveTool("xorriso")) GTEST_SKIP() << "xorriso missing";
    ScratchFolder scratch;
    const std::string named = makeIso(scratch, "named", "HOLIDAY_2024");
    // Exactly 32 characters, so the name fills its field and no padding marks its end.
    const std::string longest = makeIso(scratch, "longest", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_12345");
    // 64 KiB make 32 blocks, so block 16, where a descriptor would be, can be read but lacks the
    // signature.
    const std::string other = scratch.write("other.bin", std::string(64 * 1024, 'x'));
    const struct {
        std::string address;
        std::string expected;
    } cases[] = {
        {"stdio:" + named, volumeNameByXorriso(named)},
        {"stdio:" + longest, volumeNameByXorriso(longest)},
        {"stdio:" + other, ""},                  // data, but no file system
        {"stdio:" + scratch / "blank.iso", ""},  // blank medium
        {"stdio:", ""},                          // no medium
    };
    // The expected names come from xorriso itself; this pins one of them to the text given to
    // makeIso, so that a fault in the reading back cannot go unnoticed.
    EXPECT_EQ(cases[0].expected, "HOLIDAY_2024");
    std::vector<std::string> addresses;
    for (const auto& c : cases) addresses.push_back(c.address);
    // All five drives are registered together, before the manager scans.
    DiscTest::PseudoDrives drives(addresses);
    Manager manager(LibburnBackend::instance());
    manager.rescanDevices();
    for (const auto& c : cases) {
        Device* device = manager.findDevice(c.address);
        ASSERT_NE(device, nullptr) << c.address;
        EXPECT_EQ(device->getVolumeName(), c.expected) << c.address;
    }
}

TEST(IsoVolumeName, DescriptorSets) {
    // Apart from the one damaged byte this is a valid primary descriptor, so the name NOPE would
    // come back if the signature were not compared in full. The copy below does the same for the
    // version byte.
    auto notIso = descriptor(1, "NOPE");
    notIso[3] = 'X';
    auto oldVersion = descriptor(1, "OLD");
    oldVersion[6] = 2;
    const struct {
        const char* name;
        Blocks blocks;
        // The first block of the session. The descriptors begin 16 blocks after it, so a session
        // at 1000 has its first one at 1016.
        int64_t sessionStart;
        // Expected name. Type 0 is passed over and the search goes on, type 255 ends it even
        // though a named descriptor follows, and a block that cannot be read gives an empty name.
        std::string expected;
    } cases[] = {
        {"primary first", {{16, descriptor(1, "CARD")}, {17, descriptor(255)}}, 0, "CARD"},
        {"after a boot record", {{16, descriptor(0)}, {17, descriptor(1, "BOOTED")}}, 0, "BOOTED"},
        {"in a later session", {{1016, descriptor(1, "SECOND")}}, 1000, "SECOND"},
        {"blank name", {{16, descriptor(1, "")}}, 0, ""},
        {"terminator first", {{16, descriptor(255)}, {17, descriptor(1, "LATE")}}, 0, ""},
        {"no signature", {{16, notIso}}, 0, ""},
        {"other version", {{16, oldVersion}}, 0, ""},
        {"unreadable", {}, 0, ""},
        {"unreadable after a boot record", {{16, descriptor(0)}}, 0, ""},
    };
    for (const auto& c : cases) {
        // Stands in for the drive: a block that is not in the map is reported as a failed read.
        const auto read = [&c](int64_t lba, unsigned char* block) {
            const auto found = c.blocks.find(lba);
            if (found == c.blocks.end()) return false;
            std::memcpy(block, found->second.data(), 2048);
            return true;
        };
        EXPECT_EQ(readIsoVolumeName(read, c.sessionStart), c.expected) << c.name;
    }
    // A set that never ends is given up.
    int reads = 0;
    // Type 2 is neither a primary descriptor nor the terminator and the reads always succeed, so
    // the search can end only through its own limit.
    const auto endless = [&reads](int64_t, unsigned char* block) {
        ++reads;
        std::memcpy(block, descriptor(2).data(), 2048);
        return true;
    };
    EXPECT_EQ(readIsoVolumeName(endless, 0), "");
    // The bound on blocks read keeps a damaged disc from holding the search up forever.
    EXPECT_LE(reads, 32);
}
