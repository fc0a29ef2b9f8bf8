// The engine's file-system pass and layout check on a partitioned FAT16 image
// made with sfdisk, mkfs.vfat and mtools in the set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CacheTestSupport.h"
#include "EngineTestFixture.h"
#include "engine/KestrixImpl.h"
#include "enginetesting/RecordingFileWriter.h"
#include "testsupport/ScratchFolder.h"

namespace {

using Handler = EngineTesting::RecordingEventHandler;

// The one image the suite shares, with the files expected in it. An empty missing means the build
// succeeded; otherwise it holds the reason the tests skip with, and bytes stays null.
struct Medium {
    std::unique_ptr<ScratchFolder> folder;
    std::string missing;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::map<std::string, std::string> live;     // path -> content
    // Deleting on FAT overwrites the first character of the short name, so GONE.TXT can only come
    // back as ?ONE.TXT, and the key is written that way.
    std::map<std::string, std::string> deleted;  // path as rebuilt -> content
};

// Set and freed by the suite's set-up and tear-down, and null outside them.
Medium* medium = nullptr;

// Adds the sbin directories because mkfs.vfat and sfdisk often live there, outside an ordinary
// user's PATH. In a pipeline the shell reports the status of the last command, so for printf into
// sfdisk it is sfdisk that decides the result.
bool run(const std::string& command) {
    return std::system(("PATH=$PATH:/usr/sbin:/sbin; " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Fills m step by step and reports failure only through m.missing, since there is no test running
// yet that could fail.
void makeMedium(Medium& m) {
    // Goes through the whole list instead of stopping at the first gap, so that the skip message
    // names each absent tool, for example "mmd, mdel".
    for (const char* tool : {"mkfs.vfat", "mcopy", "mmd", "mdel", "sfdisk"})
        if (!run(std::string("command -v ") + tool)) m.missing += std::string(m.missing.empty() ? "" : ", ") + tool;
    if (!m.missing.empty()) return;
    m.folder = std::make_unique<ScratchFolder>();
    const ScratchFolder& folder = *m.folder;
    const std::string image = folder / "disk.img";
    std::string big;
    // The characters run from '0' to 'Z' with a period of 43, which does not divide the 2048-byte
    // cluster: the second cluster starts 27 steps into the cycle, at 'K'. The file fills 20
    // clusters, each starting with a different character, so swapped or repeated clusters change
    // the content.
    for (int i = 0; i < 40000; ++i) big += char('0' + i % 43);
    // A nested folder with a mixed-case name, a long name with spaces in the root, and a plain 8.3
    // name. The .jpg holds only text, so its name has to come from the directory.
    m.live = {{"DCIM/100PHOTO/Holiday.jpg", big},
              {"Notes with a long name.txt", "notes\n"},
              {"DCIM/SMALL.TXT", "small"}};
    // 3000 bytes need two clusters of 2048, so the deleted file is longer than the one cluster its
    // directory entry points to.
    m.deleted = {{"DCIM/?ONE.TXT", std::string(3000, 'g')}};
    // mtools takes the start of the partition in bytes after "@@": 2048 sectors of 512 bytes are
    // 1048576.
    const std::string at = "-i '" + image + "@@" + std::to_string(2048 * 512) + "' ";
    // The sizes have to agree: mkfs.vfat counts in KiB, and 17408 KiB are the 34816 sectors given
    // to sfdisk. The partition ends at sector 36864, inside the 40960 sectors of the 20 MiB file.
    // With 4 sectors per cluster there are at most 8704 clusters, which is in the range of FAT16.
    bool ok = run("truncate -s 20M '" + image + "'") &&
              run("printf 'label: dos\\nstart=2048, size=34816, type=6\\n' | sfdisk -q '" + image + "'") &&
              run("mkfs.vfat --offset=2048 -F 16 -s 4 -n CARD --invariant '" + image + "' 17408") &&
              run("mmd " + at + "::/DCIM ::/DCIM/100PHOTO");
    for (const auto& [path, content] : m.live)
        ok = ok && run("mcopy " + at + "'" + folder.write("f", content) + "' '::/" + path + "'");
    // Copied and deleted after the live files, because a later copy could take over the freed
    // clusters or the directory entry.
    ok = ok && run("mcopy " + at + "'" + folder.write("g", m.deleted.begin()->second) + "' ::/DCIM/GONE.TXT") &&
         run("mdel " + at + "::/DCIM/GONE.TXT");
    if (!ok) {
        m.missing = "the image could not be made";
        return;
    }
    const std::string content = ScratchFolder::read(image);
    m.bytes = std::make_shared<const std::vector<uint8_t>>(content.begin(), content.end());
}

class FileSystemPassTest : public RecoveryTest::EngineTest {
protected:
    // A failed build is not reported here; it stays in medium->missing, and SetUp turns it into a
    // skip of each test.
    static void SetUpTestSuite() {
        medium = new Medium;
        makeMedium(*medium);
    }
    static void TearDownTestSuite() {
        delete medium;
        medium = nullptr;
    }
    // The skip has to come first, as the test bodies use medium->bytes, which is null when the
    // build failed. Skipping in SetUp keeps the body from running.
    void SetUp() override {
        if (!medium->missing.empty()) GTEST_SKIP() << "cannot make the FAT image: " << medium->missing;
        ASSERT_EQ(m_engine->setFileSystemPass(1), resOK);
    }
    // Joins without adding a separator, so find.path must bring its own: "DCIM/" and "SMALL.TXT"
    // give the key "DCIM/SMALL.TXT", and a file in the root has an empty path.
    static std::string pathOf(const Handler::Find& find) { return find.path + find.name; }
};

// Runs nine passes, one for each pair of modes, and expects the same files from all of them: the
// modes may change how the volume is found, not what is offered.
TEST_F(FileSystemPassTest, OffersEveryFileUnderItsPathAndCopiesIt) {
    const auto* source = addMedium(medium->bytes);
    for (int32_t layoutMode : {0, 1, 2}) {
        for (int32_t volumeMode : {0, 1, 2}) {
            SCOPED_TRACE("layout mode " + std::to_string(layoutMode) + ", volume mode " + std::to_string(volumeMode));
            Handler handler;
            m_engine->setEventHandler(&handler);
            ASSERT_EQ(m_engine->setLayoutAnalysisMode(layoutMode), resOK);
            ASSERT_EQ(m_engine->setVolumeAnalysisMode(volumeMode), resOK);
            ASSERT_EQ(m_engine->recover(source), resOK);
            std::map<std::string, Handler::Find> finds;
            // emplace keeps the first find under a path, so a second one with the same path would
            // not replace it.
            for (const auto& find : handler.getFinds()) finds.emplace(pathOf(find), find);
            // Both maps go through the same checks, and the flag beside each selects the expected
            // outcome.
            for (const auto& [expected, deleted] : {std::make_pair(&medium->live, false),
                                                    std::make_pair(&medium->deleted, true)}) {
                for (const auto& [path, content] : *expected) {
                    SCOPED_TRACE(path);
                    auto found = finds.find(path);
                    ASSERT_NE(found, finds.end());
                    const Handler::Find& find = found->second;
                    EXPECT_FALSE(find.contentFind);
                    EXPECT_EQ(find.fileSystemName, "FAT16");
                    EXPECT_EQ(find.deleted, deleted);
                    // The size stays in a deleted FAT directory entry, so the exact length is
                    // expected for the deleted file too.
                    EXPECT_EQ(find.size, content.size());
                    // A deleted text, read without its chain, proves nothing
                    // of its end: every byte is copied, the find is partial.
                    EXPECT_EQ(find.outcome, deleted ? 2 : 1);
                    EXPECT_EQ(find.partial, deleted);
                    if (deleted) {
                        EXPECT_EQ(find.cut, KX::RecoverableFileImpl::Cut::unproven);
                    }
                    ASSERT_NE(find.writer, nullptr);
                    // Compared inside EXPECT_TRUE so that a mismatch does not print 40000 bytes.
                    EXPECT_TRUE(std::string(find.writer->getBytes().begin(), find.writer->getBytes().end()) ==
                                content);
                }
            }
            expectEverythingHandedBack(handler);
            // The local handler ends with this iteration, so the engine is pointed back at the
            // fixture's handler first.
            m_engine->setEventHandler(&m_handler);
        }
    }
}

TEST_F(FileSystemPassTest, DeletedOnlyOffersOnlyDeletedFiles) {
    const auto* source = addMedium(medium->bytes);
    ASSERT_EQ(m_engine->setDeletedOnly(true), resOK);
    ASSERT_EQ(m_engine->recover(source), resOK);
    ASSERT_EQ(m_handler.getFinds().size(), 1u);
    EXPECT_EQ(pathOf(m_handler.getFinds()[0]), medium->deleted.begin()->first);
    expectEverythingHandedBack();
}

// The setters accept values outside the table; recover is what refuses them, each at the point
// where the mode is needed.
TEST_F(FileSystemPassTest, AnalysisModesOutsideTheTableAreRefused) {
    const auto* fat = addMedium(medium->bytes);
    const auto* blank = addMedium(std::make_shared<const std::vector<uint8_t>>(1 << 20, 0), {}, "/images/blank.img");
    ASSERT_EQ(m_engine->setLayoutAnalysisMode(3), resOK);
    EXPECT_EQ(m_engine->recover(fat), resInvalidConfiguration);
    // A valid layout mode again, so that the refusal further down can only come from the volume
    // mode.
    ASSERT_EQ(m_engine->setLayoutAnalysisMode(1), resOK);
    ASSERT_EQ(m_engine->setVolumeAnalysisMode(7), resOK);
    // The volume mode counts only once a file system was found.
    EXPECT_EQ(m_engine->recover(blank), resOK);
    EXPECT_EQ(m_engine->recover(fat), resInvalidConfiguration);
    EXPECT_TRUE(m_handler.getFinds().empty());
    expectEverythingHandedBack();
}

TEST_F(FileSystemPassTest, LayoutCheckCountsTheVolumes) {
    addMedium(medium->bytes);
    addMedium(std::make_shared<const std::vector<uint8_t>>(1 << 20, 0), {}, "/images/blank.img");
    // Starting at 7 shows that the call writes both counts: the lookup that fails with resNotFound
    // still has to set them to zero.
    int32_t certain = 7, other = 7;
    EXPECT_EQ(m_engine->analyzeLayout("/images/medium.img", nullptr, &other), resInvalidParameter);
    EXPECT_EQ(m_engine->analyzeLayout("/nowhere.img", &certain, &other), resNotFound);
    EXPECT_EQ(certain + other, 0);
    EXPECT_EQ(m_engine->analyzeLayout("/images/medium.img", &certain, &other), resOK);
    EXPECT_EQ(certain, 1);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(m_engine->analyzeLayout("/images/blank.img", &certain, &other), resOK);
    EXPECT_EQ(certain + other, 0);
    // Each check has to give back the reader it opened, whether or not it found a volume.
    EXPECT_EQ(m_manager.getLiveReaderCount(), 0);
}

// A cancel at the n-th completed read, in every layout and volume mode, ends
// the pass with resCancelled, everything handed back and no thread left.
TEST_F(FileSystemPassTest, CancelEndsEveryModePromptly) {
    int index = 0;
    for (int32_t layoutMode : {0, 1, 2}) {
        for (int32_t volumeMode : {0, 1, 2}) {
            // Two cancel points for each of the nine mode pairs make 18 passes.
            for (size_t readsBeforeCancel : {1u, 3u}) {
                SCOPED_TRACE("layout mode " + std::to_string(layoutMode) + ", volume mode " +
                             std::to_string(volumeMode) + ", reads " + std::to_string(readsBeforeCancel));
                // Taken before recover, so that the comparison after it shows whether the pass
                // joined its threads before returning.
                const size_t threadsBefore = countThreads();
                Handler handler;
                m_engine->setEventHandler(&handler);
                m_engine->setLayoutAnalysisMode(layoutMode);
                m_engine->setVolumeAnalysisMode(volumeMode);
                // The delay keeps the pass running long enough for the cancel to land in it. The
                // running index gives each pass an image path of its own.
                const auto* source = addMedium(
                    medium->bytes, [](auto& reader) { reader.setDelay(20); }, "/cancel" + std::to_string(index++) + ".img");
                size_t reads = 0;
                handler.setOnBlocksRead([&](uint64_t, uint32_t) {
                    // Tests for equality, so that reads completing after the cancel do not cancel
                    // again.
                    if (++reads == readsBeforeCancel) m_engine->cancel();
                });
                const auto start = std::chrono::steady_clock::now();
                EXPECT_EQ(m_engine->recover(source), resCancelled);
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
                expectEverythingHandedBack(handler);
                EXPECT_EQ(countThreads(), threadsBefore);
                m_engine->setEventHandler(&m_handler);
            }
        }
    }
}

// A directory sector that fails to read ends that directory; the pass goes on.
TEST_F(FileSystemPassTest, AnUnreadableDirectorySectorDoesNotHoldThePassUp) {
    // The FATs, the root and the first clusters of the volume fail.
    const auto* source = addMedium(medium->bytes,
                                   [](auto& reader) { reader.addBadRange(2048 + 100, 2048 + 400, resIOError); });
    ASSERT_EQ(m_engine->setVolumeAnalysisMode(1), resOK);
    const auto start = std::chrono::steady_clock::now();
    // Failed reads do not make the pass itself fail. What is found is left open here; the test
    // asks only for an end in time and for every writer back.
    EXPECT_EQ(m_engine->recover(source), resOK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    expectEverythingHandedBack();
}

// A handler that hears of each unreadable area and of folders not read whole.
class AreaHandler : public Handler {
public:
    // Set before the pass starts; left empty, the areas are simply ignored.
    std::function<void()> onArea;
    void handleUnreadableArea(uint64_t, uint64_t, uint64_t) override {
        if (onArea) onArea();
    }
    void handleFolderNotReadWhole(const std::string& folder, uint64_t, KX::FolderTailLost,
                                  const std::string*) override {
        std::lock_guard lock(m_foldersLock);
        foldersNotReadWhole.push_back(folder);
    }
    std::mutex m_foldersLock;
    std::vector<std::string> foldersNotReadWhole;  // read once the pass is over
};

// A folder's sector whose reads fail after a second each until the pass has
// bounded its area (the card answers again from then on): read at the later
// try, before the files are named, so every file of the folder is offered
// under its path, byte for byte, and no folder is told not read whole.
TEST_F(FileSystemPassTest, AFolderSectorReadAtTheLaterTryNamesItsFiles) {
    // The 8.3 name as it lies in the directory entry: seven letters padded to eight with a space,
    // then the extension without a dot, 11 bytes in all.
    const std::string holiday = "HOLIDAY JPG";
    const auto at = std::search(medium->bytes->begin(), medium->bytes->end(), holiday.begin(), holiday.end());
    ASSERT_NE(at, medium->bytes->end());
    // Counted from the start of the medium, not of the partition, as addBadRange expects: an entry
    // at byte 1100000 would be in sector 2148.
    const uint64_t sector = uint64_t(at - medium->bytes->begin()) / 512;
    // The reader is only built inside recover, after this line, so both callbacks share a slot
    // that is null until then. It is atomic because the two may run on different threads.
    auto reader = std::make_shared<std::atomic<EngineTesting::FaultInjectingBlockReader*>>(nullptr);
    const auto* source = addMedium(medium->bytes, [reader, sector](auto& made) {
        made.setFailureDelay(1100);
        made.addBadRange(sector, sector + 1, resIOError);
        reader->store(&made);
    });
    AreaHandler handler;
    handler.onArea = [reader] {
        if (auto* made = reader->load()) made->clearFaults();
    };
    ASSERT_EQ(m_engine->setEventHandler(&handler), resOK);
    EXPECT_EQ(m_engine->recover(source), resOK);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(handler.foldersNotReadWhole.empty()) << handler.foldersNotReadWhole.front();
    // Collects only live finds that were given a writer and came back whole, so a partial copy
    // counts as not offered.
    std::map<std::string, std::string> offered;
    for (const auto& find : handler.getFinds())
        if (find.writer && !find.deleted && !find.partial)
            offered[pathOf(find)] = std::string(find.writer->getBytes().begin(), find.writer->getBytes().end());
    for (const auto& [path, content] : medium->live) {
        const auto it = offered.find(path);
        ASSERT_NE(it, offered.end()) << path << " not offered whole";
        EXPECT_TRUE(it->second == content) << path;
    }
    // At least one area must have been retried, or the loop below would pass without checking
    // anything.
    ASSERT_FALSE(handler.getRetried().empty());
    for (const auto& retried : handler.getRetried()) EXPECT_EQ(retried.leftCount, 0u);
    expectEverythingHandedBack(handler);
    m_engine->setEventHandler(&m_handler);
}

}  // namespace
