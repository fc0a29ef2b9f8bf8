// The engine's settings, its checks before a pass, the busy window, pause, and
// cancel at every stage of a pass.
#include "engine/KestrixImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "CacheTestSupport.h"
#include "EngineTestFixture.h"
#include "RecoveryImage.h"
#include "engine/Kestrix.h"
#include "enginetesting/FakeVirtualDevice.h"
#include "enginetesting/FunctionThread.h"
#include "fileinf/FileTypes.h"
#include "framework/Semaphore.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/LogCapture.h"

namespace RecoveryTest {
namespace {

// The products below, such as 16 * MiB, are computed in 64 bits because of this type.
constexpr uint64_t MiB = 1 << 20;

// Ends the process when a test hangs instead of letting CTest time it out
// without saying where.
class Watchdog {
public:
    // The thread waits for the destructor's release and aborts the process if it does not come in
    // time. It keeps the pointer what, so the text must outlive the object; the callers pass
    // string literals.
    explicit Watchdog(const char* what, int32_t seconds = 60)
        : m_thread([this, what, seconds] {
              // The wait is given in milliseconds, 60000 by default, and answers false when the
              // time runs out.
              if (!m_done.wait(seconds * 1000)) {
                  std::fprintf(stderr, "watchdog: '%s' still running after %d s\n", what, seconds);
                  std::abort();
              }
          }) {}
    ~Watchdog() { m_done.release(); }

private:
    // Declared before the thread because members are built in order and destroyed in reverse: the
    // semaphore exists before the thread waits on it and is still there while the thread ends.
    Semaphore m_done{0, 1};
    EngineTesting::FunctionThread m_thread;
};

// A medium with many small JPEG files (real ones, each its own picture), so
// that a pass has work at every stage.
std::shared_ptr<const std::vector<uint8_t>> mediumWithFiles(size_t count, uint64_t size = 16 * MiB) {
    ImageBuilder image(size);
    for (size_t i = 0; i < count; ++i) {
        TestSupport::JpegOptions options;
        // A different seed for each file gives each its own picture, so no two files have the same
        // content.
        options.seed = uint32_t(i + 1);
        // File i starts at 256 KiB times i + 1, leaving the first slot empty. Forty files reach 10
        // MiB in the default 16 MiB; a caller with a smaller medium has to keep count low enough
        // for the last file to fit.
        image.place("file", 256 * 1024 * (i + 1), TestSupport::makeJpeg(options));
    }
    return image.share();
}

class KestrixImplTest : public EngineTest {};

// Runs the setters in table order on one engine, so an accepted value stays set for the rows after
// it.
TEST_F(KestrixImplTest, SettersCheckTheirValues) {
    struct Case {
        const char* what;
        std::function<ResultCode(KX::KestrixImpl&)> call;
        ResultCode expected;
    };
    // The limits are tried from both sides: 0x7FFFF is one byte short of the 512 KiB minimum. For
    // the scan area a block size of 0 is allowed only when begin and end are 0 too, and an end of
    // 0 with a block size means up to the end of the source.
    const Case cases[] = {
        {"memory limit one byte too small", [](auto& e) { return e.setCacheMemoryLimit(0x7FFFF); }, resInvalidParameter},
        {"smallest memory limit", [](auto& e) { return e.setCacheMemoryLimit(0x80000); }, resOK},
        {"empty sector range", [](auto& e) { return e.setSectorRange(5, 5); }, resInvalidParameter},
        {"reversed sector range", [](auto& e) { return e.setSectorRange(6, 5); }, resInvalidParameter},
        {"sector range", [](auto& e) { return e.setSectorRange(0, 512); }, resOK},
        {"begin without block size", [](auto& e) { return e.setScanArea(0, 1, 0); }, resInvalidParameter},
        {"begin without end", [](auto& e) { return e.setScanArea(512, 5, 0); }, resInvalidParameter},
        {"empty area", [](auto& e) { return e.setScanArea(512, 5, 5); }, resInvalidParameter},
        {"area to the end", [](auto& e) { return e.setScanArea(1024, 0, 0); }, resOK},
        {"whole source", [](auto& e) { return e.setScanArea(0, 0, 0); }, resOK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(*m_engine), c.expected) << c.what;
    EXPECT_EQ(m_engine->getCacheMemoryLimit(), 0x80000u);
    // Valid indexes end at the count minus one, so the count itself has to throw.
    EXPECT_THROW(m_engine->getFileTypeAt(m_engine->getFileTypeCount()), std::out_of_range);
    // Needed by the loop below, which checks nothing when there are no types. Strictly rising
    // values there also mean that no type is listed twice.
    ASSERT_GT(m_engine->getFileTypeCount(), 0u);
    for (uint32_t i = 1; i < m_engine->getFileTypeCount(); ++i)
        EXPECT_LT(m_engine->getFileTypeAt(i - 1), m_engine->getFileTypeAt(i));
    EXPECT_TRUE(m_engine->isFileTypeEnabled(ftJFIFJPEG));
}

// Without a pass the answer is resInactive, which differs from the resInvalidParameter that a
// second pause or resume gets during one.
TEST_F(KestrixImplTest, OperationsWithoutAPassAnswerInactive) {
    EXPECT_EQ(m_engine->cancel(), resInactive);
    EXPECT_EQ(m_engine->pause(), resInactive);
    EXPECT_EQ(m_engine->resume(), resInactive);
    EXPECT_FALSE(m_engine->isBusy());
}

// The setters take each of these combinations; they can only be judged against the source, so
// recover does that and logs the reason at debug level.
TEST_F(KestrixImplTest, ScanAreaValidationLogsWhyAPassCannotRun) {
    const auto* source = addMedium(std::make_shared<std::vector<uint8_t>>(MiB));  // 2048 blocks
    struct Case {
        uint32_t blockSize;
        uint64_t begin, end;
        uint32_t first, last;
        const char* message;  // null: the pass runs
    };
    // Begin and end count native blocks of 512 bytes. From 10 to 13 are 3 blocks or 1536 bytes, no
    // multiple of 1024, while 10 to 2048 are 2038 blocks or 1019 virtual ones. With block size 0
    // the native size applies, so a sector end of 1024 is too large there, but it fits a virtual
    // block of 1024.
    const Case cases[] = {
        {768, 0, 0, 0, 1, "Virtual block size 768 not a multiple of native block size 512"},
        {512, 4096, 5000, 0, 1, "Native begin block 4096 outside valid range [0, 2048>"},
        {1024, 10, 13, 0, 1, "Native block count 3 not a multiple of virtual block size 1024"},
        {512, 10, 3000, 0, 1, "Native end block 3000 larger than block count 2048"},
        {0, 0, 0, 0, 1024, "Sector end offset 1024 larger than block size 512"},
        {1024, 0, 0, 0, 1024, nullptr},
        {1024, 10, 2048, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "valid");
        ASSERT_EQ(m_engine->setScanArea(c.blockSize, c.begin, c.end), resOK);
        ASSERT_EQ(m_engine->setSectorRange(c.first, c.last), resOK);
        // Made anew for each case, so the count of 1 covers this pass alone.
        LogCapture log;
        const ResultCode result = m_engine->recover(source);
        if (c.message) {
            EXPECT_EQ(result, resInvalidConfiguration);
            EXPECT_EQ(log.count(Log::llDebug, c.message), 1u);
        } else {
            EXPECT_EQ(result, resOK);
            // The area and the sector range last one pass.
            uint32_t size = 1, first = 1, last = 0;
            uint64_t begin = 1, end = 1;
            m_engine->getScanArea(size, begin, end);
            m_engine->getSectorRange(first, last);
            EXPECT_EQ(size + begin + end, 0u);
            EXPECT_EQ(first, 0u);
            EXPECT_EQ(last, 1u);
        }
    }
    EXPECT_EQ(m_manager.getLiveReaderCount(), 0);
}

// Three ways to fail before any reading: no source, a reader that cannot be created, whose own
// result code is passed on, and a device that is not ready. None may leave the engine busy or a
// reader alive.
TEST_F(KestrixImplTest, RecoverRefusesSourcesItCannotRead) {
    EXPECT_EQ(m_engine->recover(nullptr), resInvalidParameter);

    EngineTesting::FakeDeviceSetup broken;
    broken.blockCount = 100;
    broken.createReaderResult = resAccessDenied;
    m_manager.setImageSetup("/broken.img", broken);
    EngineTesting::FakeDeviceSetup absent;
    absent.ready = false;
    m_manager.setImageSetup("/absent.img", absent);
    for (const char* path : {"/broken.img", "/absent.img"}) ASSERT_EQ(m_engine->addImageFile(path, 512, 0, 0), resOK);
    ASSERT_EQ(m_engine->refreshSources(), resOK);
    EXPECT_EQ(m_engine->recover(m_engine->findImage("/broken.img")), resAccessDenied);
    EXPECT_EQ(m_engine->recover(m_engine->findImage("/absent.img")), resNotReady);
    EXPECT_FALSE(m_engine->isBusy());
    EXPECT_EQ(m_manager.getLiveReaderCount(), 0);
}

// A device that answers resOK to createBlockReader without giving a reader.
class ReaderlessImage : public EngineTesting::FakeVirtualDevice {
public:
    using FakeVirtualDevice::FakeVirtualDevice;
    // Sets the reference to null explicitly, so the caller sees success together with no reader.
    ResultCode createBlockReader(Utils::BlockReader*& reader) override {
        reader = nullptr;
        return resOK;
    }
};

// A manager that knows exactly one device, the member m_image, and gives it out from both lookups.
// The manager owns it, so the pointers are valid only as long as the manager is.
class ReaderlessManager : public EngineTesting::FakeDeviceManager {
public:
    ReaderlessManager() : m_image(this, setup(), std::make_shared<std::atomic<int>>(0), 0, 0) {}
    uint32_t getVirtualDeviceCount() const override { return 1; }
    Devices::VirtualDevice* getVirtualDevice(uint32_t index) const override {
        // The getter is const but has to return a pointer through which the device can be changed,
        // hence the cast.
        return index == 0 ? const_cast<ReaderlessImage*>(&m_image) : nullptr;
    }
    Devices::VirtualDevice* findVirtualDevice(const char* identifier) const override {
        // The null check comes first because a std::string must not be built from a null pointer.
        return identifier && std::string(identifier) == "/readerless.img" ? getVirtualDevice(0) : nullptr;
    }

private:
    // Static because the constructor calls it while initializing m_image, before the object is
    // complete.
    static EngineTesting::FakeDeviceSetup setup() {
        EngineTesting::FakeDeviceSetup s;
        s.identifier = s.uniquePath = "/readerless.img";
        s.blockCount = 64;
        return s;
    }
    ReaderlessImage m_image;
};

// The success code alone must not be believed: a null reader has to end in resNotReady instead of
// being used.
TEST(KestrixImplReaderlessTest, ADeviceWithoutAReaderFailsThePass) {
    // Declared before the engine, which is given a reference to it, so it is destroyed after the
    // engine.
    ReaderlessManager manager;
    KX::KestrixImpl engine(manager);
    ASSERT_EQ(engine.refreshSources(), resOK);
    const KX::Source* source = engine.findImage("/readerless.img");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(engine.recover(source), resNotReady);
    EXPECT_FALSE(engine.isBusy());
}

TEST_F(KestrixImplTest, TheBusyWindowCoversTheWholePass) {
    // Declared ahead of the assignment because the lambda passed to addMedium reads it by
    // reference. The lambda runs later, inside recover, when the variable has its value.
    const KX::Source* source = nullptr;
    std::vector<ResultCode> whileBuilding, duringFind;
    source = addMedium(mediumWithFiles(2, 2 * MiB), [&](auto&) {
        // Inside recover, before the cache exists.
        whileBuilding = {m_engine->refreshSources(), m_engine->recover(source),
                         m_engine->isBusy() ? resOK : resInactive};
    });
    m_handler.setWriterFactory([&](const KX::RecoverableFile&) -> KX::FileWriter* {
        int32_t a = 0, b = 0;
        // Assigned anew at each find, so what is checked afterwards are the answers given during
        // the last one.
        duringFind = {m_engine->recover(source),     m_engine->refreshSources(),
                      m_engine->setCacheMemoryLimit(0x100000), m_engine->setSectorRange(0, 2),
                      m_engine->setScanArea(0, 0, 0),  m_engine->setFileSystemPass(0),
                      m_engine->setContentOverlapping(true), m_engine->setDeletedOnly(false),
                      m_engine->setLayoutAnalysisMode(1), m_engine->setVolumeAnalysisMode(0),
                      m_engine->addImageFile("/other.img"), m_engine->removeImageFile("/images/medium.img"),
                      m_engine->analyzeLayout("/images/medium.img", &a, &b)};
        // Allowed during a pass.
        EXPECT_EQ(m_engine->setCacheThreadOption(3), resOK);
        EXPECT_EQ(m_engine->setEventHandler(&m_handler), resOK);
        return new EngineTesting::RecordingFileWriter();
    });
    EXPECT_EQ(m_engine->recover(source), resOK);
    // The engine is busy already while the reader is being built: the refresh and the nested
    // recover are refused, and the third entry is resOK only because isBusy answered true.
    EXPECT_EQ(whileBuilding, (std::vector<ResultCode>{resBusy, resBusy, resOK}));
    // If no find had been offered, the loop below would have nothing to check.
    ASSERT_FALSE(duringFind.empty());
    for (ResultCode r : duringFind) EXPECT_EQ(r, resBusy);
    // The option accepted in the middle of the pass is still set after it.
    EXPECT_EQ(m_engine->getCacheThreadOption(), 3);
    expectEverythingHandedBack();
}

// The first find pauses the pass from inside its callback, a second thread checks that nothing
// moves and resumes it, and the pass must then still deliver all eight files.
TEST_F(KestrixImplTest, PauseHoldsThePassUntilResumed) {
    Watchdog watchdog("pause");
    const auto* source = addMedium(mediumWithFiles(8, 4 * MiB), [](auto& reader) { reader.setDelay(1); });
    std::atomic<bool> paused{false};
    std::vector<ResultCode> answers;
    std::atomic<size_t> findsAtPause{0};
    m_handler.setWriterFactory([&](const KX::RecoverableFile&) -> KX::FileWriter* {
        // exchange lets only the first find pause. The second pause call comes while the pass is
        // already paused and is expected to give resInvalidParameter.
        if (!paused.exchange(true)) {
            answers.push_back(m_engine->pause());
            answers.push_back(m_engine->pause());
            // Pausing happens during the first find, so one is the number that must not grow until
            // the resume.
            findsAtPause = 1;
        }
        return new EngineTesting::RecordingFileWriter();
    });
    // A separate thread is needed because recover blocks this one until the pass ends.
    EngineTesting::FunctionThread resumer([&] {
        while (!paused.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The flag is raised just before pause is called, so this time covers that call and also
        // gives a pass that failed to stop the chance to offer more files.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Nothing new was offered while paused.
        EXPECT_EQ(m_handler.getFinds().size(), findsAtPause.load());
        EXPECT_EQ(m_engine->resume(), resOK);
        // The pass runs again by now, so there is nothing left to resume.
        EXPECT_EQ(m_engine->resume(), resInvalidParameter);
    });
    EXPECT_EQ(m_engine->recover(source), resOK);
    // Waits for the thread before leaving the test, as it refers to local variables and makes
    // expectations of its own.
    resumer.wait();
    EXPECT_EQ(answers, (std::vector<ResultCode>{resOK, resInvalidParameter}));
    EXPECT_EQ(m_handler.getFinds().size(), 8u);
    expectEverythingHandedBack();
}

// What the application answers decides what happens to each find; none of it
// ends the pass: a find without a writer gets no further call, a writer whose
// first write fails is discarded and handed back canceled, and false answers to
// the completion calls are ignored.
TEST_F(KestrixImplTest, EachFindGetsTheOutcomeItsAnswerAsksFor) {
    const auto* source = addMedium(mediumWithFiles(6, 4 * MiB));
    m_handler.setCompletionAnswer(false);
    // Counts finds from 0, so cases 1 and 3 below are the second and fourth find, matching the
    // indexes of the outcomes array.
    int offered = 0;
    m_handler.setWriterFactory([&](const KX::RecoverableFile&) -> KX::FileWriter* {
        switch (offered++) {
            case 1: return nullptr;
            // This writer fails its first write, so the find is accepted and still ends canceled.
            case 3: return new EngineTesting::RecordingFileWriter(1);
            default: return new EngineTesting::RecordingFileWriter();
        }
    });
    EXPECT_EQ(m_engine->recover(source), resOK);
    const auto finds = m_handler.getFinds();
    ASSERT_EQ(finds.size(), 6u);
    // Indexed by find: the second gets no completion call because it had no writer, the fourth is
    // canceled, and the others complete even though the handler answers false.
    const int outcomes[] = {1, 0, 1, 2, 1, 1};  // completed, none, canceled
    for (size_t i = 0; i < finds.size(); ++i) {
        EXPECT_EQ(finds[i].outcome, outcomes[i]) << "find " << i;
        EXPECT_EQ(finds[i].accepted, i != 1) << "find " << i;
    }
    // After the failed write no other is tried on this writer, and nothing of the file is kept.
    EXPECT_EQ(finds[3].writer->getWriteSizes().size(), 1u);
    EXPECT_TRUE(finds[3].writer->getBytes().empty());
    // The find right after the failed one is written in full, so one failing writer does not
    // disturb the next.
    EXPECT_EQ(finds[4].writer->getBytes().size(), finds[4].size);
    expectEverythingHandedBack();
}

// A handler that hands out a writer and still refuses the find (stopping the
// pass; the finds taken before are offered still) gets each writer back,
// discarded, as a canceled find.
TEST_F(KestrixImplTest, AWriterHandedOutWithARefusalComesBack) {
    class RefusesWithAWriter : public EngineTesting::RecordingEventHandler {
    public:
        bool handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) override {
            // The base class makes the writer and records the find, so the file counts as accepted
            // although the answer is a refusal.
            RecordingEventHandler::handleFileRecoverable(file, writer);
            return false;
        }
    } handler;
    m_engine->setEventHandler(&handler);
    EXPECT_EQ(m_engine->recover(addMedium(mediumWithFiles(3, 4 * MiB))), resCancelled);
    const auto finds = handler.getFinds();
    // How many finds were taken before the refusal stopped the pass depends on timing, so only a
    // minimum of one is asked for.
    ASSERT_GE(finds.size(), 1u);
    for (const auto& find : finds) {
        ASSERT_TRUE(find.accepted);
        EXPECT_EQ(find.outcome, 2);
        EXPECT_EQ(find.writer->getDiscardCount(), 1u);
    }
    expectEverythingHandedBack(handler);
    m_engine->setEventHandler(&m_handler);
}

// Cancel from every place a pass can be in. Each pass ends with resCancelled,
// every accepted find comes back, and every thread the pass started is joined.
TEST_F(KestrixImplTest, CancelAtEveryStage) {
    using Handler = EngineTesting::RecordingEventHandler;
    using Canceller = std::unique_ptr<EngineTesting::FunctionThread>;
    // One place to cancel from. setUp may be empty, as in the first stage, where the cancel comes
    // from building the reader.
    struct Stage {
        const char* what;
        // Prepares the handler; may start a thread that cancels.
        std::function<void(KX::KestrixImpl&, Handler&, Canceller&, Semaphore&)> setUp;
        uint32_t readDelayMs = 0;
        bool cancelAtSetUp = false;
        bool badRange = false;
    };
    // Makes a setUp that starts a thread, polls the condition every millisecond and cancels once
    // it holds. The condition is copied because the returned function outlives this call; engine
    // and handler are only referenced, so the thread has to end before they do. If the condition
    // is not met, the watchdog ends the wait.
    auto cancelWhen = [](std::function<bool(Handler&)> condition) {
        return [condition](KX::KestrixImpl& engine, Handler& handler, Canceller& thread, Semaphore&) {
            thread = std::make_unique<EngineTesting::FunctionThread>([&engine, &handler, condition] {
                while (!condition(handler)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                EXPECT_EQ(engine.cancel(), resOK);
            });
        };
    };
    const Stage stages[] = {
        {"while the pass is being set up", {}, 0, true},
        // Reads slowed a little: a pass over this small medium can otherwise
        // end before the cancelling thread is scheduled on a busy machine.
        {"during the analysis", cancelWhen([](Handler& h) { return h.getFinds().size() >= 3; }), 20},
        {"while blocked on a full queue behind a slow writer",
         [](KX::KestrixImpl& engine, Handler& handler, Canceller& thread, Semaphore& gate) {
             handler.setWriterFactory([&gate](const KX::RecoverableFile&) -> KX::FileWriter* {
                 struct Slow : EngineTesting::RecordingFileWriter {
                     explicit Slow(Semaphore& g) : gate(g) {}
                     // Each write takes one permit from the gate, so the first job blocks in the
                     // writer until the stage releases it.
                     bool write(const uint8_t* d, uint32_t n) override {
                         gate.wait();
                         return RecordingFileWriter::write(d, n);
                     }
                     Semaphore& gate;
                 };
                 return new Slow(gate);
             });
             thread = std::make_unique<EngineTesting::FunctionThread>([&engine, &handler, &gate] {
                 // One job in the writer, 16 queued, one more waiting for a slot.
                 while (handler.getFinds().size() < 18) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                 // Time for a nineteenth find to appear if the pass did not wait for a free slot.
                 std::this_thread::sleep_for(std::chrono::milliseconds(250));
                 EXPECT_EQ(handler.getFinds().size(), 18u) << "the pass did not wait for the writer";
                 // Cancels while the pass is still blocked and opens the gate only afterwards; the
                 // other way round, the pass could run on before the cancel arrived.
                 EXPECT_EQ(engine.cancel(), resOK);
                 for (int i = 0; i < 1000; ++i) gate.release();
             });
         }},
        {"from the found-file callback",
         [](KX::KestrixImpl& engine, Handler& handler, Canceller&, Semaphore&) {
             handler.setWriterFactory([&engine, &handler](const KX::RecoverableFile&) -> KX::FileWriter* {
                 // Holds from the second find on, so finds still offered after the first cancel
                 // cancel again, and that has to answer resOK as well.
                 if (handler.getFinds().size() >= 2) {
                     EXPECT_EQ(engine.cancel(), resOK);
                 }
                 return new EngineTesting::RecordingFileWriter();
             });
         }},
        {"from the blocks-read callback",
         [](KX::KestrixImpl& engine, Handler& handler, Canceller&, Semaphore&) {
             handler.setOnBlocksRead([&engine](uint64_t first, uint32_t) {
                 // 4 MiB are block 8192, a quarter of the way into the 16 MiB medium. Later reads
                 // may repeat the cancel, so its answer is not checked.
                 if (first >= 4 * MiB / 512) engine.cancel();
             });
         }},
        {"during a slow read", cancelWhen([](Handler& h) { return h.getBlocksRead().size() >= 2; }), 300},
        {"by a false progress answer",
         [](KX::KestrixImpl&, Handler& handler, Canceller&, Semaphore&) { handler.setProgressAnswer(false); }, 2},
        {"by a refused find",
         [](KX::KestrixImpl&, Handler& handler, Canceller&, Semaphore&) { handler.setRecoverableAnswer(false); }},
        {"by a false defect answer",
         [](KX::KestrixImpl&, Handler& handler, Canceller&, Semaphore&) { handler.setDefectAnswer(false); }, 0,
         false, true},
    };
    int index = 0;
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        Watchdog watchdog(stage.what);
        // Counted after the watchdog has started, so its thread is in both counts and does not
        // disturb the comparison.
        const size_t threadsBefore = countThreads();
        Handler handler;
        m_engine->setEventHandler(&handler);
        // Starts with no permits, so the slow writer blocks at once. The maximum of 1048576 is far
        // above the 2000 releases a stage can make.
        Semaphore gate{0, 1 << 20};
        Canceller canceller;
        // The lambda runs when recover builds the reader. That is what makes cancelAtSetUp a
        // cancel during set-up, when the engine must already answer resOK.
        const auto* source = addMedium(mediumWithFiles(40), [&, stage](auto& reader) {
            if (stage.readDelayMs) reader.setDelay(stage.readDelayMs);
            // Block 2048 is byte 1 MiB, where the fourth file starts, so the defect is met early
            // in the pass.
            if (stage.badRange) reader.addBadRange(2048, 2050, resIOError);
            if (stage.cancelAtSetUp) {
                EXPECT_EQ(m_engine->cancel(), resOK);
            }
        }, "/stage" + std::to_string(index++) + ".img");
        if (stage.setUp) stage.setUp(*m_engine, handler, canceller, gate);

        EXPECT_EQ(m_engine->recover(source), resCancelled);
        // Ends the cancelling thread before the threads are counted again and before the handler
        // and gate it refers to go away.
        canceller.reset();
        for (int i = 0; i < 1000; ++i) gate.release();
        expectEverythingHandedBack(handler);
        // Reaching all 40 files would mean that the cancel had no effect.
        EXPECT_LT(handler.getFinds().size(), 40u) << "the pass went on to the end";
        // A find not saved because of the cancel says so.
        for (const auto& find : handler.getFinds())
            if (find.outcome == 2 && !find.partial) { EXPECT_TRUE(find.scanCanceled); }
        EXPECT_EQ(countThreads(), threadsBefore) << "a thread of the pass is still running";
        m_engine->setEventHandler(&m_handler);
    }
}

// An exception thrown by the handler has to leave recover with its own type, after the finds
// already accepted were handed back.
TEST_F(KestrixImplTest, AnExceptionFromTheApplicationLeavesTheEngineIdleAndUsable) {
    Watchdog watchdog("exception");
    const auto* source = addMedium(mediumWithFiles(20, 8 * MiB));
    m_handler.setWriterFactory([&](const KX::RecoverableFile&) -> KX::FileWriter* {
        // The find is recorded before the factory is asked, so a size of 5 means the fifth find
        // throws while four writers are already out.
        if (m_handler.getFinds().size() == 5) throw std::bad_alloc();
        return new EngineTesting::RecordingFileWriter();
    });
    EXPECT_THROW(m_engine->recover(source), std::bad_alloc);
    expectEverythingHandedBack();

    // A second handler keeps the counts apart and has no throwing factory. The repeated pass must
    // offer all 20 files, including those seen before the exception.
    EngineTesting::RecordingEventHandler second;
    m_engine->setEventHandler(&second);
    EXPECT_EQ(m_engine->recover(source), resOK);
    EXPECT_EQ(second.getFinds().size(), 20u);
    expectEverythingHandedBack(second);
    m_engine->setEventHandler(&m_handler);
}

// Compares a few calls on the handle with what the engine behind it answers, including its error
// codes.
TEST(KestrixTest, HandleForwardsToItsEngine) {
    EngineTesting::FakeDeviceManager manager;
    auto engine = KX::Kestrix::create(manager);
    EXPECT_EQ(engine->cancel(), resInactive);
    EXPECT_EQ(engine->setSectorRange(3, 3), resInvalidParameter);
    EXPECT_EQ(engine->getFileTypeCount(), engine->getImpl().getFileTypeCount());
    // destroy takes the handle itself and leaves it empty, which the next line checks.
    KX::Kestrix::destroy(engine);
    EXPECT_FALSE(engine);
}

// Tries a known value and the first one past the end: categories end at 6 and file systems at 5,
// so 7 and 6 give the placeholder text instead of a null pointer.
TEST(KestrixTest, NameFunctions) {
    EXPECT_STREQ(KX::getFileCategoryName(0), "Image");
    EXPECT_STREQ(KX::getFileCategoryName(6), "Other");
    EXPECT_STREQ(KX::getFileCategoryName(7), "<Unknown>");
    EXPECT_STREQ(KX::getFileSystemTypeName(3), "FAT32");
    EXPECT_STREQ(KX::getFileSystemTypeName(5), "NTFS");
    EXPECT_STREQ(KX::getFileSystemTypeName(6), "<Unknown>");
    EXPECT_STREQ(KX::getFileTypeName(ftJFIFJPEG), "JFIFJPEG");
    EXPECT_STREQ(KX::getFileTypeExtension(ftJFIFJPEG), "jpg");
    EXPECT_EQ(KX::getFileTypeCategory(ftJFIFJPEG), 0u);
    EXPECT_STREQ(KX::getFileTypeExtension(ftCount), "");
}

}  // namespace
}  // namespace RecoveryTest
