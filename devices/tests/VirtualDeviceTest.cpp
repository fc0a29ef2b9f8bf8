/*
 * Checks image-file devices from registration to the bytes a reader returns. The fixture writes
 * 1000 patterned bytes to a temporary file and registers it with a manager built over a fake
 * device system, so the image reads go to a real file. Tests then take the listed device, open a
 * block reader on it and compare what it returns with slices of the same pattern. Tests take
 * ownership of the readers they create, while device pointers come from the manager and are not
 * used after the image is removed.
 */
#include "devices/linux/VirtualDeviceImpl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeDeviceSystem.h"
#include "TempDir.h"
#include "devices/BlockReader.h"
#include "devices/BlockWriter.h"
#include "devices/linux/DeviceManagerImpl.h"
#include "framework/File.h"

namespace {

using DevicesTest::FakeDeviceSystem;
using DevicesTest::patternBytes;
using DevicesTest::slice;
using DevicesTest::TempDir;

// Image devices are made the way callers make them: through the manager.
class VirtualDeviceTest : public ::testing::Test {
protected:
    // The manager is built from m_system, which is declared before it and so already exists here.
    VirtualDeviceTest() : m_manager(std::make_unique<FakeDeviceSystem>(m_system)) {
        // 1000 is no multiple of 512, so with 512-byte blocks the second block holds 488 bytes of
        // the file and a padded tail.
        m_bytes = patternBytes(1000);
        m_image = m_dir.writeFile("card.img", m_bytes);
    }

    // Takes the last device listed as the one just added. A failed add is recorded without ending
    // the test, so callers check the pointer for null themselves.
    Devices::VirtualDevice* add(const std::string& path, uint64_t start, uint64_t end, uint32_t blockSize) {
        EXPECT_EQ(resOK, m_manager.addVirtualDevice(path.c_str(), start, end, blockSize));
        return m_manager.getVirtualDevice(m_manager.getVirtualDeviceCount() - 1);
    }

    // Members are destroyed in reverse order: the manager goes before the state it was built from,
    // and the folder with the image goes last.
    TempDir m_dir;
    FakeDeviceSystem::State m_system;
    Devices::Linux::DeviceManagerImpl m_manager;
    std::vector<uint8_t> m_bytes;
    std::string m_image;
};

TEST_F(VirtualDeviceTest, ByteRangeReadsExactlyTheFilesBytes) {
    // An end of 0, or one equal to the start, means the end of the file. Block counts round up:
    // 100 to 900 is 800 bytes, which takes 4 blocks of 256, and 300 to 1000 is 700 bytes, which
    // takes 2 blocks of 512.
    struct RangeCase {
        const char* name;
        uint64_t start, end;
        uint32_t blockSize;
        uint64_t endOffset, blockCount;
    } cases[] = {
        {"whole file", 0, 0, 512, 1000, 2},
        {"second half", 512, 1000, 512, 1000, 1},
        {"inner range, small blocks", 100, 900, 256, 900, 4},
        {"from an offset to the end", 300, 300, 512, 1000, 2},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Devices::VirtualDevice* device = add(m_image, c.start, c.end, c.blockSize);
        ASSERT_NE(nullptr, device);
        EXPECT_TRUE(device->isReady());
        EXPECT_EQ(c.endOffset, device->getEndOffset());
        EXPECT_EQ(c.blockCount, device->getBlockCount());
        EXPECT_EQ(c.blockSize, device->getBlockSize());

        Utils::BlockReader* raw = nullptr;
        ASSERT_EQ(resOK, device->createBlockReader(raw));
        std::unique_ptr<Utils::BlockReader> reader(raw);
        EXPECT_EQ(c.blockCount, reader->getBlockCount());
        EXPECT_EQ(512u, reader->getOptimalBlockCount());
        // The blocks can cover more than the range: for the whole file, total is 1024 and length
        // 1000, so the last 24 bytes must be zero.
        const size_t total = static_cast<size_t>(c.blockCount) * c.blockSize;
        const size_t length = static_cast<size_t>(c.endOffset - c.start);
        std::vector<uint8_t> buffer(total);
        ASSERT_EQ(resOK, reader->read(0, static_cast<uint32_t>(c.blockCount), buffer.data()));
        EXPECT_EQ(slice(m_bytes, static_cast<size_t>(c.start), length), slice(buffer, 0, length));
        EXPECT_EQ(std::vector<uint8_t>(total - length, 0), slice(buffer, length, total - length));
        EXPECT_EQ(resOutOfBounds, reader->read(c.blockCount, 1, buffer.data()));

        // The image is removed after each case, so the next one registers the same path afresh.
        reader.reset();
        ASSERT_EQ(resOK, m_manager.removeVirtualDevice(m_image.c_str()));
    }
}

TEST_F(VirtualDeviceTest, IdentityAndAccessOfAnImage) {
    Devices::VirtualDevice* device = add(m_dir.path() + "//card.img", 0, 0, 512);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(Devices::dcVirtual, device->getDeviceClass());
    EXPECT_STREQ(m_image.c_str(), device->getIdentifier());
    EXPECT_STREQ(m_image.c_str(), device->getUniquePath());
    EXPECT_STREQ(m_image.c_str(), device->getPropertyIdentifier());
    EXPECT_STREQ(m_image.c_str(), device->getImagePath());
    EXPECT_TRUE(device->hasReadAccess());
    EXPECT_FALSE(device->hasWriteAccess());
    EXPECT_TRUE(device->isReadOnly());
    EXPECT_FALSE(device->isWritable());
    EXPECT_EQ(512u, device->getOptimalBlockCount());

    Utils::BlockWriter* writer = nullptr;
    EXPECT_EQ(resAccessDenied, device->createBlockWriter(writer));
    EXPECT_EQ(nullptr, writer);
}

TEST_F(VirtualDeviceTest, ContainsOnlyTheImageFileItself) {
    Devices::VirtualDevice* device = add(m_image, 0, 0, 512);
    ASSERT_NE(nullptr, device);
    // No file of this name is created, so its match below comes from comparing names without
    // regard to case.
    std::string upper = m_dir.path() + "/CARD.IMG";
    ::mkdir((m_dir.path() + "/sub").c_str(), 0700);
    ASSERT_EQ(0, ::symlink(m_image.c_str(), (m_dir.path() + "/link.img").c_str()));
    // A hard link has a path of its own that resolves to nothing else, so matching it takes the
    // identity of the file, not its name.
    ASSERT_EQ(0, ::link(m_image.c_str(), (m_dir.path() + "/hard.img").c_str()));
    struct PathCase {
        std::string path;
        bool expected;
    } cases[] = {
        {m_image, true},
        {upper, true},
        {m_dir.path() + "//card.img", true},
        {m_dir.path() + "\\card.img", true},
        {m_dir.path() + "/card.img/", false},
        {m_dir.path() + "/other.img", false},
        {m_dir.path(), false},
        {m_dir.path() + "/card.img.bak", false},
        // Other names of the same file.
        {m_dir.path() + "/./sub/../card.img", true},
        {m_dir.path() + "/link.img", true},
        {m_dir.path() + "/hard.img", true},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(c.expected, device->containsPath(c.path.c_str())) << c.path;
    }
    EXPECT_FALSE(device->containsPath(nullptr));
}

TEST_F(VirtualDeviceTest, MissingOrUnreadableFileGivesADeviceThatIsNotReady) {
    // A folder cannot be read as an image; a file another writer holds
    // exclusively is refused until it lets go; a FIFO is refused without
    // waiting for a writer.
    const std::string held = m_dir.file("held.img");
    // Stays open until the test ends, so the file is still held when the loop reaches it.
    Files::File holder(held);
    ASSERT_TRUE(holder.create(true));
    const std::string fifo = m_dir.file("pipe.img");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0666));
    std::vector<std::string> paths = {m_dir.file("missing.img"), m_dir.file("no/such/folder.img"),
                                      m_dir.path(), held, fifo};
    const std::string locked = m_dir.writeFile("locked.img", patternBytes(2048));
    ::chmod(locked.c_str(), 0);
    // The superuser reads any file, so the locked image counts only for others.
    if (::geteuid() != 0) paths.push_back(locked);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Devices::VirtualDevice* device = add(path, 0, 0, 512);
        ASSERT_NE(nullptr, device) << "the device is listed anyway";
        EXPECT_FALSE(device->isReady());
        EXPECT_EQ(0u, device->getBlockCount()) << "no count from an unknown size";
        Utils::BlockReader* reader = nullptr;
        EXPECT_EQ(resNotReady, device->createBlockReader(reader));
        EXPECT_EQ(nullptr, reader);
        Utils::BlockWriter* writer = nullptr;
        // Unlike the reader, the writer is refused with the same code as on a ready image: access
        // is denied whatever the state of the file.
        EXPECT_EQ(resAccessDenied, device->createBlockWriter(writer));
    }
    // Nothing is removed in the loop, so each path that could not be opened must still be listed.
    EXPECT_EQ(paths.size(), m_manager.getVirtualDeviceCount());
}

TEST_F(VirtualDeviceTest, RangeBeyondTheFileEndIsAnIncompleteRead) {
    // The device claims 4 blocks, the file holds fewer than 2: reading the
    // missing part must not come back as success.
    Devices::VirtualDevice* device = add(m_image, 0, 2048, 512);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(4u, device->getBlockCount());
    Utils::BlockReader* raw = nullptr;
    ASSERT_EQ(resOK, device->createBlockReader(raw));
    std::unique_ptr<Utils::BlockReader> reader(raw);
    std::vector<uint8_t> buffer(2 * 512);
    // Block 1 covers bytes 512 to 1023 and the file ends at 1000, so this read starts on real data
    // and runs out. Block 3 starts at 1536, wholly past the end. Zero padding is only for a range
    // that ends with the file, not for one that claims more.
    EXPECT_EQ(resIncompleteIO, reader->read(1, 2, buffer.data()));
    EXPECT_EQ(resIncompleteIO, reader->read(3, 1, buffer.data()));
    EXPECT_EQ(resOK, reader->read(0, 1, buffer.data()));
}

TEST_F(VirtualDeviceTest, ImageTruncatedWhileReadIsNotReadyPastItsNewEnd) {
    // Blocks of 500 bytes split the file into two full ones. Cut to 600 bytes, it keeps block 0
    // whole and only 100 bytes of block 1.
    Devices::VirtualDevice* device = add(m_image, 0, 0, 500);
    ASSERT_NE(nullptr, device);
    Utils::BlockReader* raw = nullptr;
    ASSERT_EQ(resOK, device->createBlockReader(raw));
    std::unique_ptr<Utils::BlockReader> reader(raw);
    std::vector<uint8_t> buffer(500);
    ASSERT_EQ(resOK, reader->read(1, 1, buffer.data()));
    ASSERT_EQ(0, ::truncate(m_image.c_str(), 600));
    EXPECT_EQ(resOK, reader->read(0, 1, buffer.data())) << "what is left still reads";
    // The file did hold this block when the device was added, so its loss counts as a medium gone,
    // not as the incomplete read of a range that was too long from the start.
    EXPECT_EQ(resNotReady, reader->read(1, 1, buffer.data()));
}

TEST_F(VirtualDeviceTest, ReaderKeptPastTheDevicesRemovalStillReadsTheFile) {
    Devices::VirtualDevice* device = add(m_image, 0, 0, 500);
    ASSERT_NE(nullptr, device);
    Utils::BlockReader* raw = nullptr;
    ASSERT_EQ(resOK, device->createBlockReader(raw));
    std::unique_ptr<Utils::BlockReader> reader(raw);
    // From here the device pointer must not be used; the reader has to work without it.
    ASSERT_EQ(resOK, m_manager.removeVirtualDevice(m_image.c_str()));
    std::vector<uint8_t> buffer(500);
    ASSERT_EQ(resOK, reader->read(1, 1, buffer.data()));
    EXPECT_EQ(slice(m_bytes, 500, 500), buffer);
}

TEST_F(VirtualDeviceTest, StartBeyondTheFileEndGivesAnEmptyDevice) {
    // The start lies past the 1000 bytes, where an unsigned end minus start would wrap to a huge
    // size; the count must be 0 instead. The file itself opens, so the device is ready.
    Devices::VirtualDevice* device = add(m_image, 4096, 0, 512);
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(device->isReady());
    EXPECT_EQ(0u, device->getBlockCount());
    Utils::BlockReader* raw = nullptr;
    ASSERT_EQ(resOK, device->createBlockReader(raw));
    std::unique_ptr<Utils::BlockReader> reader(raw);
    // One byte is enough as a buffer because the read is to be refused before anything is copied.
    uint8_t unused = 0;
    EXPECT_EQ(resOutOfBounds, reader->read(0, 1, &unused));
}

}  // namespace
