#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "filesystems/ComponentExtendedBootRecord.h"
#include "filesystems/ComponentFAT1XBootSector.h"
#include "filesystems/ComponentFAT1XTable.h"
#include "filesystems/ComponentFAT32BootSector.h"
#include "filesystems/ComponentFAT32Table.h"
#include "filesystems/ComponentFATDirectory.h"
#include "filesystems/ComponentMasterBootRecord.h"

using namespace FileSystems;
using FsTest::BootSectorFields;
using FsTest::makeBootSector;

TEST(ComponentTest, FAT1XBootSectorFieldsAndDump) {
    struct Case {
        const char* what;
        BootSectorFields fields;
        uint64_t totalSectors;
        uint32_t rootSectors;
        uint32_t clusterCount;
        std::string dump;
    };
    BootSectorFields small;  // 16-bit total wins over the 32-bit one
    small.totalSectors16 = 20000;
    small.totalSectors32 = 99999;
    BootSectorFields odd;  // a partial root sector is not counted
    odd.rootEntries = 513;
    BootSectorFields overfull;  // FATs and root past the volume's end
    overfull.totalSectors32 = 100;
    BootSectorFields big;  // 2048-byte sectors
    big.typeText = "FAT12   ";
    big.bytesPerSector = 2048;
    big.sectorsPerCluster = 1;
    big.reserved = 4;
    big.rootEntries = 256;
    big.totalSectors32 = 5000;
    big.fatSectors16 = 4;
    const Case cases[] = {
        {"16-bit total", small, 20000, 32, (20000 - 161) / 4,
         "FAT16BS [7,8>: FAT 1 Root 129 Data 161 ClusterSize 2048 ClusterCount 4959"},
        {"513 root entries", odd, 65536, 32, (65536 - 161) / 4,
         "FAT16BS [7,8>: FAT 1 Root 129 Data 161 ClusterSize 2048 ClusterCount 16343"},
        {"metadata past the end", overfull, 100, 32, 0,
         "FAT16BS [7,8>: FAT 1 Root 129 Data 161 ClusterSize 2048 ClusterCount 0"},
        {"2048-byte sectors", big, 5000, 4, 5000 - 16,
         "FAT12BS [7,8>: FAT 4 Root 12 Data 16 ClusterSize 2048 ClusterCount 4984"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> data = makeBootSector(c.fields);
        std::unique_ptr<ComponentFAT1XBootSector> bs;
        if (c.fields.typeText == "FAT12   ")
            bs = std::make_unique<ComponentFAT12BootSector>(7, data.data());
        else
            bs = std::make_unique<ComponentFAT16BootSector>(7, data.data());
        EXPECT_EQ(bs->getTotalSectors(), c.totalSectors);
        EXPECT_EQ(bs->getRootDirectorySectors(), c.rootSectors);
        EXPECT_EQ(bs->getClusterCount(), c.clusterCount);
        EXPECT_EQ(bs->getSectorCount(), 1u);
        EXPECT_TRUE(bs->occupiesExtent());
        EXPECT_EQ(bs->toString(), c.dump);
    }
    // The 2048-byte volume in 512-byte sectors.
    const std::vector<uint8_t> data = makeBootSector(big);
    ComponentFAT12BootSector bs(0, data.data());
    EXPECT_EQ(bs.getFATSectors512(), 16u);
    EXPECT_EQ(bs.getRootSectors512(), 48u);
    EXPECT_EQ(bs.getDataSectors512(), 64u);
    EXPECT_EQ(bs.getVolumeSectors512(), 20000u);
}

TEST(ComponentTest, FAT32BootSectorAndBackupCopy) {
    BootSectorFields fields;
    fields.typeText = "FAT32   ";
    fields.sectorsPerCluster = 8;
    fields.reserved = 32;
    fields.totalSectors32 = 1048576;
    fields.fatSectors32 = 1021;
    fields.rootCluster = 2;
    fields.backup = 6;
    const std::vector<uint8_t> data = makeBootSector(fields);
    ComponentFAT32BootSector bs(63, data.data());
    ComponentFAT32BootSector backup(69, data.data(), true);
    EXPECT_EQ(bs.getType(), ctFAT32BootSector);
    EXPECT_EQ(backup.getType(), ctFAT32BackupBootSector);
    EXPECT_EQ(bs.getBackupBootSector(), 6u);
    EXPECT_EQ(bs.getFsInfoSector(), 1u);
    EXPECT_EQ(bs.getClusterCount(), (1048576u - 32 - 2 * 1021) / 8);
    EXPECT_EQ(bs.toString(), "FAT32BS [63,64>: FAT 32 Data 2074 ClusterSize 4096 ClusterCount 130812 RootCluster 2");
    EXPECT_EQ(backup.toString(),
              "FAT32BS [69,70>: FAT 32 Data 2074 ClusterSize 4096 ClusterCount 130812 RootCluster 2");
}

TEST(ComponentTest, FAT1XTableLengthFollowsTheFirstCopy) {
    ComponentFAT12Table fat12(100);
    EXPECT_EQ(fat12.toString(), "FAT12Table [100,100>: FATCount 0 FATSectors 0");
    fat12.addCopy(std::vector<uint16_t>(4096));
    fat12.addCopy(std::vector<uint16_t>(4000));  // later copies do not change the length per copy
    EXPECT_EQ(fat12.getSectorCount(), 24u);
    EXPECT_FALSE(fat12.occupiesExtent());
    EXPECT_EQ(fat12.toString(), "FAT12Table [100,124>: FATCount 2 FATSectors 12");

    ComponentFAT16Table fat16(5);
    fat16.addCopy(std::vector<uint16_t>(257));
    EXPECT_EQ(fat16.toString(), "FAT16Table [5,7>: FATCount 1 FATSectors 2");

    ComponentFAT32Table fat32(32, 1021, 2);
    EXPECT_EQ(fat32.getSectorCount(), 2042u);
    EXPECT_EQ(fat32.toString(), "FAT32Table [32,2074>: FATCount 2 FATSectors 1021");
}

TEST(ComponentTest, PartitionRecordsAndDirectoryDumps) {
    ComponentMasterBootRecord mbr(0);
    mbr.addPartition({2048, 4096, 0x0C, true});
    mbr.addPartition({6144, 100, 5, false});
    EXPECT_EQ(mbr.toString(), "MBR [0,1>: Part0 at [2048,6144> type 12 active, Part1 at [6144,6244> type 5 inactive");

    ComponentExtendedBootRecord ebr(6144);
    ebr.setPartition(6145, 50, 6);
    EXPECT_EQ(ebr.toString(), "EBR [6144,6145>: PartitionSectors [6145,6195> PartitionType 6");

    ComponentFATDirectory::Fields fields;
    fields.ValidCount = 4;
    fields.ZeroCount = 28;
    fields.ContainsStart = true;
    fields.SelfReference = 5;
    fields.HighCluster = 40;
    ComponentFATDirectory dir(1000, fields, {});
    EXPECT_EQ(dir.getSectorCount(), 32u);
    EXPECT_EQ(dir.toString(),
              "DIR [1000,1032>: ValidCount 4 ZeroCount 28 ContainsStart true Root false SelfReference 5 HighCluster 40");
}
