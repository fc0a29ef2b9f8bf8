#include "WriterThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "engine/RecoverableFile.h"
#include "enginetesting/FaultInjectingBlockReader.h"
#include "enginetesting/MemoryBlockReader.h"
#include "enginetesting/RecordingFileWriter.h"
#include "framework/Semaphore.h"

namespace {

using EngineTesting::MemoryBlockReader;
using EngineTesting::RecordingFileWriter;

std::unique_ptr<KX::RecoverableFile> find(uint64_t size) {
    return std::make_unique<KX::RecoverableFile>(KX::RecoverableFileImpl::makeContentFind(size, 4));
}

// A writer that holds every write until the test lets it pass.
class HeldWriter : public RecordingFileWriter {
public:
    bool write(const uint8_t* data, uint32_t length) override {
        m_arrived.release();
        m_gate.wait();
        return RecordingFileWriter::write(data, length);
    }
    Semaphore m_gate{0, 1 << 20};
    Semaphore m_arrived{0, 1 << 20};
};

// A writer that runs a hook before each write (to cancel from inside).
class HookWriter : public RecordingFileWriter {
public:
    explicit HookWriter(std::function<void(uint32_t)> hook) : m_hook(std::move(hook)) {}
    bool write(const uint8_t* data, uint32_t length) override {
        m_hook(uint32_t(getWriteSizes().size()));
        return RecordingFileWriter::write(data, length);
    }

private:
    std::function<void(uint32_t)> m_hook;
};

class WriterThreadTest : public ::testing::Test {
protected:
    static constexpr uint32_t mediumSize = 1 << 20;
    WriterThreadTest()
        : m_bytes(EngineTesting::makePatternBytes(mediumSize, 7)),
          m_reader(m_bytes, 512),
          m_cache(m_reader) {}

    // Waits (bounded) for a completion of the writer thread.
    static bool takeOne(KX::WriterThread& writer, bool& canceled, KX::FileWriter** out = nullptr,
                        std::unique_ptr<KX::RecoverableFile>* taken = nullptr) {
        std::unique_ptr<KX::RecoverableFile> file;
        KX::FileWriter* w = nullptr;
        for (int i = 0; i < 1000; ++i) {
            if (writer.takeCompletedJob(file, w, canceled)) {
                if (out) *out = w;
                const bool got = file != nullptr;
                if (taken) *taken = std::move(file);
                return got;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::vector<uint8_t> slice(uint64_t offset, uint64_t length) const {
        return {m_bytes.begin() + offset, m_bytes.begin() + offset + length};
    }

    std::vector<uint8_t> m_bytes;
    MemoryBlockReader m_reader;
    DeviceUtils::BlockReaderCache m_cache;
};

TEST_F(WriterThreadTest, CopiesRunsInQuarterSegmentWindows) {
    const uint32_t quarter = m_cache.getSegmentSize() / 4;
    struct Case {
        const char* what;
        std::vector<KX::WriteRun> runs;
        std::vector<uint32_t> writes;
    };
    const Case cases[] = {
        {"no runs", {}, {}},
        {"empty runs only", {{100, 0}, {5000, 0}}, {}},
        {"exactly a quarter segment", {{1000, quarter}}, {quarter}},
        // Every read but a run's last ends on a block border.
        {"one byte more", {{1000, quarter + 1}}, {quarter - 488, 489}},
        {"across segment borders", {{m_cache.getSegmentSize() - 3, 2 * quarter}}, {quarter - 509, quarter, 509}},
        {"two runs in file order", {{70000, 10}, {512, 20}}, {10, 20}},
        {"up to the last byte", {{mediumSize - 700, 700}}, {700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KX::WriterThread writer(m_cache);
        RecordingFileWriter sink;
        uint64_t size = 0;
        for (const auto& run : c.runs) size += run.length;
        writer.queueJob(c.runs, find(size), &sink);
        EXPECT_EQ(writer.getOutstandingCount(), 1u);
        bool canceled = true;
        ASSERT_TRUE(takeOne(writer, canceled));
        EXPECT_FALSE(canceled);
        EXPECT_EQ(writer.getOutstandingCount(), 0u);
        EXPECT_EQ(sink.getFinishCount(), 1u);
        EXPECT_EQ(sink.getDiscardCount(), 0u);
        EXPECT_EQ(sink.getWriteSizes(), c.writes);
        std::vector<uint8_t> expected;
        for (const auto& run : c.runs) {
            const auto part = slice(run.offset, run.length);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_EQ(sink.getBytes(), expected);
    }
}

// All data written, but not the whole find: unreadable blocks in the copy, runs
// shorter than the find, or a find the pass marked partial. The writer keeps it
// as partial, and the find comes back canceled, partial, its unreadable blocks
// counted.
TEST_F(WriterThreadTest, FindsNotWholeAreKeptAsPartialAndComeBackCanceled) {
    EngineTesting::FaultInjectingBlockReader faulty(m_reader);
    faulty.addBadRange(100, 102, resIOError);
    DeviceUtils::BlockReaderCache cache(faulty);
    const uint64_t quarter = cache.getSegmentSize() / 4;
    struct Case {
        const char* what;
        KX::WriteRun run;
        uint64_t size;
        bool markedByPass;
        bool partial;
        uint64_t defects;
    } cases[] = {
        {"whole", {200 * 512, 4096}, 4096, false, false, 0},
        {"two unreadable blocks", {90 * 512, 20 * 512}, 20 * 512, false, true, 2},
        {"a read window ending inside one", {100 * 512 + 256 - quarter, 20 * 512}, 20 * 512, false, true, 2},
        {"runs shorter than the find", {200 * 512, 4096}, 5000, false, true, 0},
        {"marked by the pass", {200 * 512, 4096}, 4096, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KX::WriterThread writer(cache);
        RecordingFileWriter sink;
        auto file = find(c.size);
        if (c.markedByPass) file->markPartial(0);
        writer.queueJob({c.run}, std::move(file), &sink);
        bool canceled = false;
        std::unique_ptr<KX::RecoverableFile> back;
        ASSERT_TRUE(takeOne(writer, canceled, nullptr, &back));
        EXPECT_EQ(canceled, c.partial);
        EXPECT_EQ(back->isPartial(), c.partial);
        EXPECT_EQ(back->getDefectCount(), c.defects);
        EXPECT_EQ(sink.getPartialCount(), c.partial ? 1u : 0u);
        EXPECT_EQ(sink.getFinishCount(), c.partial ? 0u : 1u);
        EXPECT_EQ(sink.getDiscardCount(), 0u);
        std::vector<uint8_t> expected = slice(c.run.offset, c.run.length);
        for (uint64_t b = 100 * 512; b < 102 * 512; ++b)
            if (b >= c.run.offset && b < c.run.offset + c.run.length) expected[b - c.run.offset] = 0;
        EXPECT_EQ(sink.getBytes(), expected);
    }
}

// Holding finds for a later try: a find with unreadable blocks waits; blocks
// read later are written where its zeros are (a block split over two runs
// counts once both parts are written). Released, a content find with every
// block written is still partial, unchecked; one with a block left keeps it
// counted; a file-system find read by its chain is whole. A cancel releases
// held finds as partial, never discarded.
TEST_F(WriterThreadTest, HeldFindsGetTheBlocksReadLater) {
    EngineTesting::FaultInjectingBlockReader faulty(m_reader);
    faulty.addBadRange(100, 102, resIOError);
    DeviceUtils::BlockReaderCache cache(faulty);
    const auto chained = [] {
        return std::make_unique<KX::RecoverableFile>(
            KX::RecoverableFileImpl::makeFileSystemFind("A.JPG", "FAT32", "", false, 20 * 512));
    };
    struct Case {
        const char* what;
        std::vector<KX::WriteRun> runs;
        bool fileSystem;
        std::vector<uint64_t> readLater;
        bool cancel;
        bool partial;
        uint64_t defects;
    } cases[] = {
        {"every block read later", {{90 * 512, 20 * 512}}, false, {100, 101}, false, true, 0},
        {"one block left", {{90 * 512, 20 * 512}}, false, {101}, false, true, 1},
        {"a block split over two runs", {{90 * 512, 10 * 512 + 100}, {100 * 512 + 100, 10 * 512 - 100}}, false,
         {100, 101}, false, true, 0},
        {"read by its chain", {{90 * 512, 20 * 512}}, true, {100, 101}, false, false, 0},
        {"cancelled", {{90 * 512, 20 * 512}}, false, {}, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KX::WriterThread writer(cache);
        writer.holdPartialFinds();
        RecordingFileWriter sink;
        writer.queueJob(c.runs, c.fileSystem ? chained() : find(20 * 512), &sink);
        for (int i = 0; i < 1000 && writer.getHeldCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(writer.getHeldCount(), 1u);
        EXPECT_EQ(writer.getActiveCount(), 0u);
        EXPECT_TRUE(writer.holdsBlocksIn(101, 102));
        EXPECT_FALSE(writer.holdsBlocksIn(102, 200));
        for (uint64_t block : c.readLater) writer.patchHeld(block, m_bytes.data() + block * 512);
        if (c.cancel)
            writer.cancel();
        else
            writer.releaseHeld();
        bool canceled = false;
        std::unique_ptr<KX::RecoverableFile> back;
        ASSERT_TRUE(takeOne(writer, canceled, nullptr, &back));
        EXPECT_EQ(back->isPartial(), c.partial);
        EXPECT_EQ(back->getDefectCount(), c.defects);
        EXPECT_EQ(back->getCut(), c.partial && c.defects == 0 ? KX::RecoverableFileImpl::Cut::readAfterCheck
                                                               : KX::RecoverableFileImpl::Cut::none);
        EXPECT_EQ(sink.getPartialCount(), c.partial ? 1u : 0u);
        EXPECT_EQ(sink.getFinishCount(), c.partial ? 0u : 1u);
        EXPECT_EQ(sink.getDiscardCount(), 0u);
        std::vector<uint8_t> expected = slice(90 * 512, 20 * 512);
        for (uint64_t block : {100, 101})
            if (std::find(c.readLater.begin(), c.readLater.end(), block) == c.readLater.end())
                std::fill_n(expected.begin() + (block - 90) * 512, 512, 0);
        EXPECT_EQ(sink.getBytes(), expected);
    }
}

// A held content find whose check, made again once its zeros were read,
// proves it whole further on gets the bytes after its copy and that size; so
// does one cut short where blocks were not read, though its copy met none.
// Where one of those bytes was not read (block 125), or the writer refuses
// them, it stays as its copy was: partial, read again, unchecked (or cut).
TEST_F(WriterThreadTest, AFindProvenLongerAtTheLaterTryGetsTheBytesAfterIt) {
    using Cut = KX::RecoverableFileImpl::Cut;
    EngineTesting::FaultInjectingBlockReader faulty(m_reader);
    faulty.addBadRange(100, 102, resIOError);
    faulty.addBadRange(125, 126, resIOError);
    DeviceUtils::BlockReaderCache cache(faulty);
    const struct Case {
        const char* what;
        uint64_t firstBlock, copiedBlocks;
        bool cutShort;  // the find was cut where blocks were not read
        uint64_t provenBlocks;
        bool refused;     // the writer refuses writes once the find is held
        uint64_t blocks;  // the find's size after
        Cut cut;          // and its cut (none: whole)
    } cases[] = {
        {"proven whole 10 blocks on", 90, 20, false, 30, false, 30, Cut::none},
        {"proven whole over a block not read", 90, 20, false, 40, false, 20, Cut::readAfterCheck},
        {"the bytes after refused", 90, 20, false, 30, true, 20, Cut::readAfterCheck},
        {"cut short, no zeros copied", 60, 10, true, 20, false, 20, Cut::none},
        {"cut short, the bytes after refused", 60, 10, true, 20, true, 10, Cut::unreadable},
    };
    class RefusingWriter : public RecordingFileWriter {
    public:
        bool write(const uint8_t* data, uint32_t length) override {
            return !refusing && RecordingFileWriter::write(data, length);
        }
        bool refusing = false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KX::WriterThread writer(cache);
        writer.holdPartialFinds();
        RefusingWriter sink;
        auto file = find(c.copiedBlocks * 512);
        if (c.cutShort) file->markCut(Cut::unreadable);
        writer.queueJob({{c.firstBlock * 512, c.copiedBlocks * 512}}, std::move(file), &sink,
                        [&c](DeviceUtils::BlockReaderCacheView&, Cut& cut, uint64_t& size) {
                            cut = Cut::none;
                            size = c.provenBlocks * 512;
                            return true;
                        });
        for (int i = 0; i < 1000 && writer.getHeldCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(writer.getHeldCount(), 1u);
        sink.refusing = c.refused;
        for (const uint64_t block : {100, 101}) writer.patchHeld(block, m_bytes.data() + block * 512);
        DeviceUtils::BlockReaderCacheView medium(cache);
        writer.recheckHeld(medium, [] { return false; });
        writer.releaseHeld();
        bool canceled = false;
        std::unique_ptr<KX::RecoverableFile> back;
        ASSERT_TRUE(takeOne(writer, canceled, nullptr, &back));
        EXPECT_EQ(back->getSize(), c.blocks * 512);
        EXPECT_EQ(back->isPartial(), c.cut != Cut::none);
        EXPECT_EQ(back->getCut(), c.cut);
        EXPECT_EQ(sink.getFinishCount(), c.cut == Cut::none ? 1u : 0u);
        EXPECT_EQ(sink.getBytes(), slice(c.firstBlock * 512, c.blocks * 512));
    }
}

TEST_F(WriterThreadTest, AFailedRunCancelsTheJobButLaterRunsAreStillTried) {
    struct Case {
        const char* what;
        std::vector<KX::WriteRun> runs;
        uint32_t failAtWrite;
        size_t writeCalls;  // refused calls included
    };
    const Case cases[] = {
        // The first run lies past the medium: the view has no bytes for it.
        {"unavailable first run", {{uint64_t(mediumSize) + 4096, 100}, {0, 50}}, 0, 1},
        {"refused first write", {{0, 100}, {200, 50}}, 1, 2},
        {"refused second window", {{0, m_cache.getSegmentSize()}}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KX::WriterThread writer(m_cache);
        RecordingFileWriter sink(c.failAtWrite);
        writer.queueJob(c.runs, find(1), &sink);
        bool canceled = false;
        ASSERT_TRUE(takeOne(writer, canceled));
        EXPECT_TRUE(canceled);
        EXPECT_EQ(sink.getDiscardCount(), 1u);
        EXPECT_EQ(sink.getFinishCount(), 0u);
        EXPECT_EQ(sink.getWriteSizes().size(), c.writeCalls);
    }
}

// A writer whose close fails holds nothing known: whole or kept as partial,
// its find comes back canceled and the writer is told to discard.
TEST_F(WriterThreadTest, AFindWhoseCloseFailedComesBackCanceledAndDiscarded) {
    for (const bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "kept as partial" : "whole");
        KX::WriterThread writer(m_cache);
        RecordingFileWriter sink;
        sink.failClose();
        auto file = find(4096);
        if (partial) file->markPartial(0);
        writer.queueJob({{512, 4096}}, std::move(file), &sink);
        bool canceled = false;
        ASSERT_TRUE(takeOne(writer, canceled));
        EXPECT_TRUE(canceled);
        EXPECT_EQ(sink.getFinishCount() + sink.getPartialCount(), 1u);
        EXPECT_EQ(sink.getDiscardCount(), 1u);
    }
}

// A cancel (an aborted pass) ends the job being written after its window and
// reads no queued job: each keeps what was written of it as partial, marked
// cut off by the cancel; a job whose last window was written is whole.
TEST_F(WriterThreadTest, ACancelKeepsWhatWasWrittenAsPartialAndReadsNoMore) {
    const uint32_t quarter = m_cache.getSegmentSize() / 4;
    struct Case {
        const char* what;
        uint32_t windows;
        uint32_t cancelBefore;  // the write the cancel comes before
        bool whole;
    };
    for (const Case& c : {Case{"amid its windows", 3, 1, false}, Case{"before its last window", 2, 1, true}}) {
        SCOPED_TRACE(c.what);
        KX::WriterThread* self = nullptr;
        HookWriter sink([&](uint32_t index) {
            if (index == c.cancelBefore) self->cancel();
        });
        KX::WriterThread writer(m_cache);
        self = &writer;
        RecordingFileWriter queued[2];
        HeldWriter blocker;
        writer.queueJob({{0, 10}}, find(10), &blocker);
        ASSERT_TRUE(blocker.m_arrived.wait(5000));
        writer.queueJob({{0, uint64_t(c.windows) * quarter}}, find(uint64_t(c.windows) * quarter), &sink);
        for (auto& q : queued) writer.queueJob({{0, 100}}, find(100), &q);
        blocker.m_gate.release();
        for (int i = 0; i < 4; ++i) {
            bool canceled = false;
            std::unique_ptr<KX::RecoverableFile> file;
            KX::FileWriter* back = nullptr;
            ASSERT_TRUE(takeOne(writer, canceled, &back, &file));
            const bool whole = back == &blocker || (back == &sink && c.whole);
            EXPECT_EQ(canceled, !whole);
            EXPECT_EQ(file->isPartial(), !whole);
            EXPECT_EQ(file->isScanCanceled(), !whole);
        }
        EXPECT_EQ(blocker.getFinishCount(), 1u);
        EXPECT_EQ(sink.getBytes().size(), size_t(c.cancelBefore + 1) * quarter);
        EXPECT_EQ(sink.getDiscardCount(), 0u);
        EXPECT_EQ(sink.getFinishCount(), c.whole ? 1u : 0u);
        EXPECT_EQ(sink.getPartialCount(), c.whole ? 0u : 1u);
        for (auto& q : queued) {
            EXPECT_TRUE(q.getWriteSizes().empty());
            EXPECT_EQ(q.getPartialCount(), 1u);
            EXPECT_EQ(q.getDiscardCount(), 0u);
        }
        EXPECT_EQ(writer.getOutstandingCount(), 0u);
    }
}

TEST_F(WriterThreadTest, LimitedInputQueueMakesTheSeventeenthTryWait) {
    KX::WriterThread writer(m_cache);
    writer.limitInputQueue();
    HeldWriter blocker;
    writer.queueJob({{0, 10}}, find(1), &blocker);
    ASSERT_TRUE(blocker.m_arrived.wait(5000));  // taken off the queue, held in write

    RecordingFileWriter sinks[17];
    for (int i = 0; i < 16; ++i) {
        auto f = find(1);
        ASSERT_TRUE(writer.tryQueueJob({{0, 10}}, f, &sinks[i])) << i;
        EXPECT_FALSE(f);
    }
    auto last = find(1);
    EXPECT_FALSE(writer.tryQueueJob({{0, 10}}, last, &sinks[16]));
    ASSERT_TRUE(last) << "a refused job stays with the caller";
    EXPECT_EQ(writer.getOutstandingCount(), 17u);

    blocker.m_gate.release();
    for (int i = 0; i < 17; ++i) {
        bool canceled = true;
        ASSERT_TRUE(takeOne(writer, canceled));
        EXPECT_FALSE(canceled);
    }
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sinks[i].getFinishCount(), 1u);
    EXPECT_EQ(sinks[16].getWriteSizes().size(), 0u);
}

TEST_F(WriterThreadTest, StopWithJobsLeftDiscardsThemAndHandsThemBack) {
    auto writer = std::make_unique<KX::WriterThread>(m_cache);
    HeldWriter blocker;
    writer->queueJob({{0, 10}}, find(1), &blocker);
    ASSERT_TRUE(blocker.m_arrived.wait(5000));
    RecordingFileWriter left;
    writer->queueJob({{0, 10}}, find(1), &left);
    writer->requestStop();
    blocker.m_gate.release();
    writer->wait();
    EXPECT_EQ(blocker.getFinishCount(), 1u);  // its one window was written
    EXPECT_EQ(blocker.getDiscardCount(), 0u);
    EXPECT_EQ(left.getDiscardCount(), 1u);
    EXPECT_TRUE(left.getWriteSizes().empty());
    bool canceled = false;
    int back = 0;
    std::unique_ptr<KX::RecoverableFile> file;
    KX::FileWriter* w = nullptr;
    while (writer->takeCompletedJob(file, w, canceled)) {
        EXPECT_EQ(canceled, w == &left);
        ++back;
    }
    EXPECT_EQ(back, 2);
}

}  // namespace
