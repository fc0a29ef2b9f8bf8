#include "recovery-app/KXBaseController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <memory>
#include <vector>
#include <utility>

#include <stdexcept>

#include "BaseControllerFixture.h"
#include "engine/Kestrix.h"
#include "engine/Source.h"
#include "framework/TextUtils.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ShellCommand.h"

namespace {

class KXBaseControllerDevicesTest : public BaseControllerFixture {
protected:
    // A raw image of `blocks` 512-byte blocks.
    std::string makeImage(const std::string& name, uint32_t blocks) {
        return environment.folder().write("images/" + name, std::string(size_t(blocks) * 512, '\x5A'));
    }
};

TEST_F(KXBaseControllerDevicesTest, ImagesListAfterThisMachinesDevicesInKeyOrder) {
    TestController& kx = make();
    const std::string second = makeImage("b.img", 64);
    const std::string first = makeImage("a.img", 32);
    const KX::Source* opened = kx.openImageFile(second);
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(kx.openImageFile(first), nullptr);

    // Every source of the engine once, disks, then volumes, then images.
    ASSERT_EQ(kx.getSourceCount(), kx.getEngine()->getDeviceCount() + kx.getEngine()->getVolumeCount() +
                                       kx.getEngine()->getImageCount());
    for (uint32_t i = 1; i < kx.getSourceCount(); ++i)
        EXPECT_LE(kx.getSource(i - 1)->getKind(), kx.getSource(i)->getKind());

    // Every listed one (equal keys too: cards that tell no model or serial)
    // in ascending keys, each listed as the OEM says.
    uint32_t listed = 0;
    for (uint32_t i = 0; i < kx.getSourceCount(); ++i)
        if (kx.isDeviceListed(*kx.getSource(i))) ++listed;
    ASSERT_EQ(kx.getDeviceCount(), listed);
    ASSERT_EQ(kx.getDeviceList().size(), kx.getDeviceCount());
    for (uint32_t i = 1; i < kx.getDeviceCount(); ++i)
        EXPECT_LE(kx.makeDeviceSortKey(*kx.getDevice(i - 1)), kx.makeDeviceSortKey(*kx.getDevice(i)));
    for (uint32_t i = 0; i < kx.getDeviceCount(); ++i) EXPECT_TRUE(kx.isDeviceListed(*kx.getDevice(i)));

    // The two images last, by path.
    ASSERT_GE(kx.getDeviceCount(), 2u);
    const KX::Source* last = kx.getDevice(kx.getDeviceCount() - 1);
    const KX::Source* beforeLast = kx.getDevice(kx.getDeviceCount() - 2);
    EXPECT_STREQ(beforeLast->getName(), first.c_str());
    EXPECT_STREQ(last->getName(), second.c_str());
    EXPECT_EQ(kx.makeDeviceSortKey(*last), "2_" + second);

    EXPECT_EQ(kx.findDevice(second), last);
    EXPECT_EQ(kx.findDevice(second + "x"), nullptr);
    EXPECT_THROW(kx.getDevice(kx.getDeviceCount()), std::out_of_range);
    EXPECT_THROW(kx.getSource(kx.getSourceCount()), std::out_of_range);
}

TEST_F(KXBaseControllerDevicesTest, OpenImageFileGivesAWholeFileSourceOf512ByteBlocks) {
    TestController& kx = make();
    const std::string path = makeImage("card.img", 100);
    const KX::Source* source = kx.openImageFile(path);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->getKind(), KX::Source::kindImage);
    EXPECT_EQ(source->getBlockSize(), 512u);
    EXPECT_EQ(source->getBlockCount(), 100u);
    EXPECT_TRUE(source->isReady());

    Translation::Variables variables;
    kx.exportDeviceProperties(variables, source);
    EXPECT_EQ(variables.get("FileName"), path);
    EXPECT_EQ(variables.get("Identifier"), path);
    EXPECT_EQ(variables.get("BlockCount"), "100");

    // The image-file icon rule, also for no source at all.
    EXPECT_EQ(kx.getDeviceIcon(source).GetWidth(), bitmapOf("image file"));
    EXPECT_EQ(kx.getImageFileIcon().GetWidth(), bitmapOf("image file"));

    // Opening again finds the same source; a missing file finds none.
    EXPECT_EQ(kx.openImageFile(path), kx.findDevice(path));
    // A file that cannot be opened leaves no source behind.
    const std::string missing = environment.folder() / "images/missing.img";
    EXPECT_EQ(kx.openImageFile(missing), nullptr);
    EXPECT_EQ(kx.findDevice(missing), nullptr);
    EXPECT_EQ(kx.getEngine()->findImage(missing.c_str()), nullptr);
}

// Cards of one kind tell no model or serial: their sort keys are equal. Each
// attached loop device is offered all the same, disk and volume, also those
// attached after the start, in the order of their numbers.
TEST_F(KXBaseControllerDevicesTest, EveryAttachedLoopDeviceIsOffered) {
    if (!LoopDevice::available() || !ShellCommand::haveTool("mkfs.vfat"))
        GTEST_SKIP() << "loop devices need root, losetup and mkfs.vfat";
    std::vector<std::string> images;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "card" + std::to_string(i) + ".img";
        images.push_back(LoopDevice::blankImage(environment.folder() / name, 40u << 20));
        const std::string format = "mkfs.vfat -F 32 " + ShellCommand::quote(images.back()) + " >/dev/null 2>&1";
        ASSERT_EQ(ShellCommand::run(format).exitCode, 0);
    }
    std::vector<std::unique_ptr<LoopDevice>> loops;
    for (int i = 0; i < 2; ++i) loops.push_back(std::make_unique<LoopDevice>(images[size_t(i)]));
    TestController& kx = make();
    kx.rescanDevices();
    loops.push_back(std::make_unique<LoopDevice>(images[2]));  // after the start
    for (const auto& loop : loops)
        if (!loop->ok()) GTEST_SKIP() << "the kernel refused a loop device";
    kx.rescanDevices();  // as the device page does when shown

    for (const auto& loop : loops) {
        int disks = 0;
        int volumes = 0;
        for (const KX::Source* source : kx.getDeviceList()) {
            if (source->getUniquePath() == nullptr || loop->node() != source->getUniquePath()) continue;
            disks += source->getKind() == KX::Source::kindPhysical;
            volumes += source->getKind() == KX::Source::kindVolume;
        }
        EXPECT_EQ(disks, 1) << loop->node();
        EXPECT_EQ(volumes, 1) << loop->node();
    }
    // Equal keys in the order of the node numbers ("loop9" before "loop10"),
    // the partitions of another test's loop device by their own ("loop3p1"
    // before "loop3p2").
    const auto number = [](const std::string& path) {
        const std::string name = path.substr(path.rfind("loop") + 4);
        const size_t p = name.find('p');
        return std::make_pair(std::stoi(name), p == std::string::npos ? 0 : std::stoi(name.substr(p + 1)));
    };
    for (uint32_t i = 1; i < kx.getDeviceCount(); ++i) {
        const KX::Source* before = kx.getDevice(i - 1);
        const KX::Source* after = kx.getDevice(i);
        if (kx.makeDeviceSortKey(*before) != kx.makeDeviceSortKey(*after) || before->getUniquePath() == nullptr ||
            after->getUniquePath() == nullptr || std::string(before->getUniquePath()).find("/dev/loop") != 0 ||
            std::string(after->getUniquePath()).find("/dev/loop") != 0)
            continue;
        EXPECT_LT(number(before->getUniquePath()), number(after->getUniquePath()))
            << before->getUniquePath() << " before " << after->getUniquePath();
    }
}

TEST_F(KXBaseControllerDevicesTest, SwitchedOffTypesAreFoundThroughAllSources) {
    for (const char* type : {"RemovableDisk", "FixedDisk", "CDDVD", "Floppy", "Unknown", "Other"}) {
        setOEM(std::string("Settings/Devices/IncludePhysical") + type, Variant(false));
        setOEM(std::string("Settings/Devices/IncludeLogical") + type, Variant(false));
    }
    TestController& kx = make();
    const std::string path = makeImage("only.img", 8);
    ASSERT_NE(kx.openImageFile(path), nullptr);
    // Only the image is listed; every other source is still found by name.
    ASSERT_EQ(kx.getDeviceCount(), 1u);
    EXPECT_STREQ(kx.getDevice(0)->getName(), path.c_str());
    for (uint32_t i = 0; i < kx.getSourceCount(); ++i) {
        const KX::Source* source = kx.getSource(i);
        if (source->getName() == nullptr) continue;
        EXPECT_EQ(kx.findDevice(source->getName()), source) << source->getName();
    }
}

TEST_F(KXBaseControllerDevicesTest, MissingIncludeSwitchHidesTheTypeAndIsLogged) {
    removeOEM("Settings/Devices/IncludeLogicalFixedDisk");
    removeOEM("Settings/Devices/IncludePhysicalFixedDisk");
    TestController& kx = make();
    kx.rescanDevices();
    bool sawFixed = false;
    for (uint32_t i = 0; i < kx.getSourceCount(); ++i) {
        const KX::Source& source = *kx.getSource(i);
        const bool fixed = (source.getKind() == KX::Source::kindVolume &&
                            source.getLogicalDeviceType() == Devices::ldtFixedDisk) ||
                           (source.getKind() == KX::Source::kindPhysical &&
                            source.getPhysicalDeviceType() == Devices::pdtFixedDisk);
        if (!fixed || !source.isReady()) continue;
        sawFixed = true;
        EXPECT_FALSE(kx.isDeviceListed(source));
    }
    if (!sawFixed) GTEST_SKIP() << "this machine shows no ready fixed disk or volume";
    EXPECT_TRUE(logged(kx, "Missing OEM Value Settings/Devices/Include"));
}

TEST_F(KXBaseControllerDevicesTest, TheFirstRescanBuildsTheWorkDirectoryListWhichIsStoredAtExit) {
    TestController& kx = make();
    EXPECT_FALSE(settings().hasValue("WorkDirectories"));
    kx.rescanDevices();
    controller.reset();  // stores the list, then the framework saves the configuration

    writeFiles();
    controller = std::make_unique<TestController>("Test.OEM", base() + "/");
    EXPECT_TRUE(settings().hasValue("WorkDirectories"));
}

}  // namespace

namespace {

// An image deleted after it was opened is dropped rather than searched: its
// open source would still read the deleted file.
TEST_F(KXBaseControllerDevicesTest, ADeletedImageIsDroppedWhenOpenedAgain) {
    TestController& kx = make();
    const std::string path = makeImage("deleted.img", 16);
    ASSERT_NE(kx.openImageFile(path), nullptr);
    kx.setSelectedDevice(path);
    std::filesystem::remove(path);
    EXPECT_FALSE(kx.reopenSelectedImage());
    EXPECT_EQ(kx.findDevice(path), nullptr);
    EXPECT_EQ(kx.getEngine()->getImageCount(), 0u);
}

TEST_F(KXBaseControllerDevicesTest, ASelectedImageFromAnEarlierRunIsOpenedAgain) {
    TestController& kx = make();
    const std::string path = makeImage("earlier.img", 16);
    kx.setSelectedDevice(path);
    ASSERT_EQ(kx.findDevice(path), nullptr);
    EXPECT_TRUE(kx.reopenSelectedImage());
    ASSERT_NE(kx.findDevice(path), nullptr);
    EXPECT_EQ(kx.findDevice(path)->getBlockCount(), 16u);
    EXPECT_TRUE(kx.reopenSelectedImage());  // known already: nothing new
    EXPECT_EQ(kx.getEngine()->getImageCount(), 1u);
    // A file that shrank or grew since it was opened is taken at its size
    // now (the scan would otherwise read past its end, or stop short).
    for (const uintmax_t blocks : {uintmax_t(10), uintmax_t(24)}) {
        std::filesystem::resize_file(path, blocks * 512);
        EXPECT_TRUE(kx.reopenSelectedImage());
        ASSERT_NE(kx.findDevice(path), nullptr);
        EXPECT_EQ(kx.findDevice(path)->getBlockCount(), uint64_t(blocks));
        EXPECT_EQ(kx.getEngine()->getImageCount(), 1u);
    }

    // A folder, a missing file or nothing selected open nothing.
    for (const std::string& name : {std::string(environment.folder() / "images"),
                                    std::string(environment.folder() / "images/gone.img"), std::string()}) {
        kx.setSelectedDevice(name);
        EXPECT_FALSE(kx.reopenSelectedImage()) << name;
        EXPECT_EQ(kx.getEngine()->getImageCount(), 1u) << name;
    }
}

// The device page's size line of an image file tells its bytes, not its
// blocks': a file under a kilobyte in bytes, and a last block it fills only
// in part as such (with the page's shipped English texts).
TEST_F(KXBaseControllerDevicesTest, AnImageFilesSizeLineTellsItsBytes) {
    std::ifstream texts(std::string(KX_SOURCE_DIR) + "/apps/KX5/lng/en/page-device.lng");
    const std::regex text(R"#(<String ID="(PageDevice\.VirtualDeviceLine3)" Value=(["'])(.*)\2/>)#");
    for (std::string line; std::getline(texts, line);)
        if (std::smatch m; std::regex_search(line, m, text)) strings.push_back({m[1], m[3]});
    ASSERT_EQ(strings.back().first, "PageDevice.VirtualDeviceLine3");
    TestController& kx = make();
    const struct {
        const char* name;
        size_t bytes;
        const char* line;
    } cases[] = {
        {"tiny.img", 33, "33 bytes (1 block of 512 bytes, the last block partial)"},
        {"one.img", 1, "1 byte (1 block of 512 bytes, the last block partial)"},
        {"block.img", 512, "512 bytes (1 block of 512 bytes)"},
        {"blocks.img", 3 * 512 + 100, "2 KB (4 blocks of 512 bytes, the last block partial)"},
        {"card.img", 2 * 1048576, "2.0 MB (4096 blocks of 512 bytes)"},
    };
    for (const auto& c : cases) {
        const std::string path = environment.folder().write("images/" + std::string(c.name), std::string(c.bytes, 'x'));
        const KX::Source* source = kx.openImageFile(path);
        ASSERT_NE(source, nullptr) << c.name;
        Translation::Variables variables;
        kx.exportDeviceProperties(variables, source);
        EXPECT_EQ(Utils::toUTF8(kx.translate("PageDevice.VirtualDeviceLine3", variables)), c.line) << c.name;
    }
}

}  // namespace
