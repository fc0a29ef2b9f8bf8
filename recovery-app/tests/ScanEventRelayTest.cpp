// The relay between the scan thread and the UI thread's ring: events leave in
// the order they came, completed finds leave identified, and finish() returns
// only once everything is in the ring, also when the ring was full meanwhile.
#include "recovery-app/ScanEventRelay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "framework/File.h"
#include "recovery-app/ScanThreadEvents.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/ScratchFolder.h"

namespace {

using KXApp::ScanThreadEvent;

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before Files::File opens the same path. A failed open is only recorded by EXPECT_TRUE, so the
// caller still gets a non-null object.
std::unique_ptr<Files::File> openFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto file = std::make_unique<Files::File>(path);
    EXPECT_TRUE(file->open(true)) << path;
    return file;
}

// Ownership of the file moves into the event. The path is passed separately, so an event built
// with a null file can still be told apart by pathOf().
std::unique_ptr<ScanThreadEvent> completed(std::unique_ptr<Files::File> file, const std::string& path) {
    return std::make_unique<KXApp::ScanThreadEventFileRecoveryCompleted>(std::move(file), nullptr, path);
}

// The casts are unchecked and every kind not named here is taken as a completed event, so a test
// that hands over a further kind needs its own case first.
std::string pathOf(const ScanThreadEvent& event) {
    switch (event.getKind()) {
    case ScanThreadEvent::kindRecoverableContent:
        return static_cast<const KXApp::ScanThreadEventFileRecoverableContent&>(event).getWorkFilePath();
    case ScanThreadEvent::kindCanceled:
        return static_cast<const KXApp::ScanThreadEventFileRecoveryCanceled&>(event).getWorkFilePath();
    default:
        return static_cast<const KXApp::ScanThreadEventFileRecoveryCompleted&>(event).getWorkFilePath();
    }
}

TEST(ScanEventRelayTest, EventsLeaveInOrderAndCompletedFindsIdentified) {
    ScratchFolder scratch;
    const std::string jpeg = scratch / "a.kxw", text = scratch / "b.kxw";
    // Declared before the relay, which works on it by reference, so the ring outlives the relay
    // and can still be popped after the inner block.
    KXApp::ScanEventRelay::Output ring;
    {
        KXApp::ScanEventRelay relay(ring);
        relay.hand(std::make_unique<KXApp::ScanThreadEventFileRecoverableContent>("", 1, jpeg, ftJFIFJPEG));
        // Announced as a JPEG although plain text is written to it below, so a completed event
        // that merely repeated the announced type would fail the check on info(4).
        relay.hand(std::make_unique<KXApp::ScanThreadEventFileRecoverableContent>("", 1, text, ftJFIFJPEG));
        relay.hand(std::make_unique<KXApp::ScanThreadEventFileRecoveryCanceled>(scratch / "c.kxw"));
        relay.hand(completed(openFile(jpeg, TestSupport::makeJpeg({})), jpeg));
        relay.hand(completed(openFile(text, {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'}), text));
        relay.hand(completed(nullptr, scratch / "d.kxw"));  // its file already taken
        relay.finish();
        EXPECT_EQ(6u, ring.size());  // all of them, before finish() returned
    }
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {ScanThreadEvent::kindRecoverableContent, jpeg}, {ScanThreadEvent::kindRecoverableContent, text},
        {ScanThreadEvent::kindCanceled, scratch / "c.kxw"}, {ScanThreadEvent::kindCompleted, jpeg},
        {ScanThreadEvent::kindCompleted, text},          {ScanThreadEvent::kindCompleted, scratch / "d.kxw"}};
    std::vector<std::unique_ptr<ScanThreadEvent>> events;
    for (const auto& [kind, path] : expected) {
        // finish() has already returned, so each event must be there without waiting; the ASSERT
        // stops the test before a null event is dereferenced.
        events.push_back(ring.pop(0));
        ASSERT_TRUE(events.back());
        EXPECT_EQ(kind, events.back()->getKind()) << path;
        EXPECT_EQ(path, pathOf(*events.back()));
    }
    // Valid for indices 3 to 5 only, the completed events in `expected`; the cast would be wrong
    // for the first three.
    auto info = [&](size_t i) { return static_cast<KXApp::ScanThreadEventFileRecoveryCompleted&>(*events[i]).getFileInfo(); };
    ASSERT_NE(nullptr, info(3));
    EXPECT_TRUE(info(3)->getFileType() == ftJFIFJPEG || info(3)->getFileType() == ftGenericJPEG) << info(3)->getFileType();
    ASSERT_NE(nullptr, info(4));
    EXPECT_FALSE(info(4)->getFileType() == ftJFIFJPEG || info(4)->getFileType() == ftGenericJPEG);
    EXPECT_EQ(nullptr, info(5));
}

// The ring fills up: the relay waits for the consumer and finish() with it;
// nothing is lost or reordered.
TEST(ScanEventRelayTest, FullRingHoldsTheRelayUntilTheConsumerCatchesUp) {
    // 300 more than the ring takes, so handing over everything cannot end in the ring alone while
    // the consumer sleeps.
    const uint32_t total = KXApp::ScanEventRelay::outputCapacity + 300;
    KXApp::ScanEventRelay::Output ring;
    std::vector<std::string> seen;
    std::thread consumer([&] {
        // Starts late, so the ring is full for a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // An empty pop is simply tried again; the thread ends once `total` events have arrived.
        while (seen.size() < total)
            if (auto event = ring.pop(1000)) seen.push_back(pathOf(*event));
    });
    {
        KXApp::ScanEventRelay relay(ring);
        for (uint32_t i = 0; i < total; ++i)
            relay.hand(std::make_unique<KXApp::ScanThreadEventFileRecoveryCanceled>(std::to_string(i)));
        relay.finish();
    }
    // Only the consumer writes `seen`, without a lock, so it may be read here only after the join.
    consumer.join();
    ASSERT_EQ(total, seen.size());
    // Each path is the event's index, so a swap or a loss shows at its position: without event 5,
    // seen[5] would be "6".
    for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(std::to_string(i), seen[i]);
}

}  // namespace
