/*
 * Exercises log entries, the queue that hands them to sinks and keeps a history, and the sink that
 * writes a file. An entry made with KX_LOG goes to the global dispatcher, and the tests rely on it
 * having reached the sinks when the statement ends. That dispatcher is shared by the whole
 * process, so QueueCapture installs a fresh queue for one test and sets it back to null
 * afterwards. File tests declare their TempDir before the QueueCapture, so the folder is removed
 * only after the queue is gone.
 */
#include "framework/LogEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "framework/LogDispatcherFILE.h"
#include "framework/LogDispatcherQueue.h"
#include "framework/TimeUtils.h"
#include "testsupport/LogCapture.h"

namespace {

// A file that cannot be opened gives no lines, so the size checks of the callers catch it. A '\r'
// would stay at the end of its line.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Gives the raw bytes, for checks on the line ends that readLines() takes off.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A fresh queue installed as the global dispatcher, with a recording sink
// attached; "no dispatcher" again when it goes away.
class QueueCapture {
public:
    QueueCapture() : m_sink(new LogRecorder) {
        m_queue.attach(m_sink);  // the queue owns it
        // Installed last, so that the recorder is already attached when the first entry arrives.
        Log::setDispatcher(&m_queue);
    }
    // Runs before m_queue is destroyed, so the global pointer is cleared while the queue still
    // exists.
    ~QueueCapture() { Log::setDispatcher(nullptr); }
    QueueCapture(const QueueCapture&) = delete;
    QueueCapture& operator=(const QueueCapture&) = delete;

    Log::LogDispatcherQueue& queue() { return m_queue; }
    const LogRecorder& sink() const { return *m_sink; }

private:
    Log::LogDispatcherQueue m_queue;
    // Valid only as long as m_queue lives, because the queue deletes it.
    LogRecorder* m_sink;
};

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the XXXXXX in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kxlogtestXXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

TEST(LogEntryTest, LineHasTimeLevelSourceLineAndText) {
    LogEntry entry("framework/src/Controller.cpp", 482, Log::llError);
    // resNotFound is printed by its name, the integer types as plain numbers.
    entry << "Could not load OEM " << 42 << ' ' << resNotFound << ' ' << int64_t{-7} << ' ' << uint16_t{9};
    const std::string line = entry.format();
    const std::string time = Utils::formatLocalTime(entry.getTime(), false, true);
    EXPECT_EQ(line, "[" + time + "] (error) framework/src/Controller.cpp:482: Could not load OEM 42 resNotFound -7 9");
    // The comparison above takes the time from the same formatter on both sides; this check pins
    // down its shape.
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)"))) << time;
}

TEST(LogEntryTest, LevelNamesAndEmptyText) {
    struct Case {
        LogLevel level;
        const char* name;
    };
    // 2 and 3 share a name, and values outside the known range on either side get a placeholder.
    const Case cases[] = {{0, "debug"},   {1, "verbose"}, {2, "info"},      {3, "info"},
                          {4, "warning"}, {5, "error"},   {7, "<unknown>"}, {-1, "<unknown>"}};
    for (const Case& c : cases) {
        LogEntry entry("a.cpp", 1, c.level);
        const std::string line = entry.format();
        const std::string suffix = std::string(" (") + c.name + ") a.cpp:1: ";
        // Guards the subtraction below: with a shorter line the unsigned difference would wrap
        // round and substr would throw.
        ASSERT_GE(line.size(), suffix.size());
        EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << c.level;
        std::ostringstream name;
        Log::writeLevelName(name, c.level);
        EXPECT_EQ(name.str(), c.name);
    }
}

TEST(LogEntryTest, SourceFileOfMacroIsProjectRelative) {
    QueueCapture capture;
    // The + 1 holds only while the KX_LOG statement stands directly below this line.
    const int line = __LINE__ + 1;
    KX_LOG(Log::llWarning) << "here";
    const auto lines = capture.sink().lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string expected = "(warning) framework/tests/LogTest.cpp:" + std::to_string(line) + ": here";
    EXPECT_NE(lines[0].formatted.find(expected), std::string::npos) << lines[0].formatted;
}

// The stamp is local time: fix the zone and compare with the UTC clock.
TEST(LogEntryTest, TimeStampIsLocalTimeOfConstruction) {
    const char* old = std::getenv("TZ");
    // Copied at once, because setenv may invalidate the text that getenv returned. Later only the
    // null check of old is used, to tell an unset TZ from an empty one.
    const std::string saved = old ? old : "";
    setenv("TZ", "XXX-5:30", 1);  // 5 h 30 min east of UTC, no daylight saving
    tzset();
    const uint64_t before = Utils::nowMicroseconds();
    LogEntry entry("a.cpp", 1, Log::llInfo);
    const uint64_t after = Utils::nowMicroseconds();
    EXPECT_GE(entry.getTime(), before);
    EXPECT_LE(entry.getTime(), after);
    const Utils::TimeFields utc = Utils::toUTCFields(static_cast<int64_t>(entry.getTime()));
    // 330 minutes are the 5 h 30 min of the zone. For 20:45 UTC this gives 1245 + 330 = 1575, and
    // modulo 1440 that is 135, or 02:15 on the next day. Seconds and milliseconds are not shifted.
    const int shifted = (utc.hour * 60 + utc.minute + 330) % (24 * 60);
    char expected[40];
    std::snprintf(expected, sizeof expected, "[%02i:%02i:%02i.%03i]", shifted / 60, shifted % 60, utc.second,
                  utc.millisecond);
    // "[hh:mm:ss.mmm]" is 14 characters long.
    EXPECT_EQ(entry.format().substr(0, 14), expected);
    // The zone belongs to the whole process, so it is put back for the tests that follow.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(LogEntryTest, CopyKeepsTextAndCanBeAppendedTo) {
    LogEntry entry("a.cpp", 3, Log::llDebug);
    entry << "abc";
    // The copy takes over the time of the original, not the time of copying.
    LogEntry copy(entry);
    copy << "def";
    EXPECT_EQ(copy.getText(), "abcdef");
    EXPECT_EQ(copy.getTime(), entry.getTime());
    EXPECT_EQ(copy.getLine(), 3);
}

TEST(LogDispatchTest, EntriesWithoutDispatcherAreDroppedAndNotReplayed) {
    Log::setDispatcher(nullptr);
    KX_LOG(Log::llError) << "lost";
    {
        QueueCapture capture;
        KX_LOG(Log::llInfo) << "kept";
        LogRecorder late;
        // Unlike attach(), replay() does not take ownership, so a sink on the stack will do. The
        // history starts with the queue: "lost" was logged before it existed.
        capture.queue().replay(&late);
        EXPECT_EQ(late.texts(), std::vector<std::string>{"kept"});
    }
    KX_LOG(Log::llError) << "lost too";
    EXPECT_EQ(Log::getDispatcher(), nullptr);
}

TEST(LogDispatchTest, MinimumLevelFiltersEntries) {
    QueueCapture capture;
    auto* filtered = new LogRecorder;
    // The level itself still passes, so 3, 4 and 5 remain. The filter belongs to this one sink;
    // the recorder of the capture gets all six.
    filtered->setMinimumLevel(Log::llNotice);
    capture.queue().attach(filtered);
    for (LogLevel level = 0; level <= 5; ++level) KX_LOG(level) << level;
    EXPECT_EQ(filtered->texts(), (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_EQ(capture.sink().texts().size(), 6u);
}

// Copies kept in the history and by sinks are marked dispatched: destroying them
// must not feed them back into the queue.
TEST(LogDispatchTest, KeptCopiesNeverDispatchAgain) {
    QueueCapture capture;
    KX_LOG(Log::llInfo) << "once";
    {
        // Destroyed at the end of this block with all it recorded. An entry dispatched again by
        // then would show up as a second "once" in the capture's sink.
        LogRecorder replayed;
        capture.queue().replay(&replayed);
        capture.queue().replay(&replayed);
    }
    EXPECT_EQ(capture.sink().texts(), std::vector<std::string>{"once"});
}

TEST(LogDispatchTest, AttachTwiceKeepsOneAndDetachHandsBack) {
    QueueCapture capture;
    auto extra = std::make_unique<LogRecorder>();
    capture.queue().attach(extra.get());
    // A second attach of the same sink must not deliver "a" twice.
    capture.queue().attach(extra.get());
    KX_LOG(Log::llInfo) << "a";
    // Ownership returns to the caller here. Without the detach both the queue and the unique_ptr
    // would delete the sink.
    capture.queue().detach(extra.get());
    KX_LOG(Log::llInfo) << "b";
    EXPECT_EQ(extra->texts(), std::vector<std::string>{"a"});
}

// A sink detached and resumed gets what was logged meanwhile, each line once.
TEST(LogDispatchTest, AResumedSinkGetsWhatItMissedOnce) {
    QueueCapture capture;
    auto extra = std::make_unique<LogRecorder>();
    capture.queue().attach(extra.get());
    KX_LOG(Log::llInfo) << "a";
    // The return value marks how far the sink has been served. resume() starts there, so "b" and
    // "c" come from the history and "a" is not repeated.
    const size_t upTo = capture.queue().detach(extra.get());
    KX_LOG(Log::llInfo) << "b";
    KX_LOG(Log::llInfo) << "c";
    capture.queue().resume(extra.get(), upTo);
    KX_LOG(Log::llInfo) << "d";
    capture.queue().detach(extra.get());
    EXPECT_EQ(extra->texts(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(LogFileTest, LateFileGetsWholeHistoryThenNewLines) {
    TempDir dir;
    QueueCapture capture;
    for (int i = 0; i < 500; ++i) KX_LOG(Log::llDebug) << "early " << i;
    auto* file = new Log::LogDispatcherFILE(dir.file("debug.log"));
    ASSERT_TRUE(file->isOpen());
    // attach() alone brings only new entries, so the history has to be replayed first; the 501
    // lines below show that nothing is written twice.
    capture.queue().replay(file);
    capture.queue().attach(file);
    KX_LOG(Log::llInfo) << "late";

    const auto lines = readLines(dir.file("debug.log"));  // flushed per line: no close needed
    ASSERT_EQ(lines.size(), 501u);
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(lines[i].ends_with(": early " + std::to_string(i))) << lines[i];
    EXPECT_TRUE(lines[500].ends_with(": late"));
    EXPECT_EQ(readAll(dir.file("debug.log")).find('\r'), std::string::npos);  // LF only
}

TEST(LogFileTest, SecondFileGetsFullHistoryAndFirstKeepsItsLines) {
    TempDir dir;
    QueueCapture capture;
    auto* first = new Log::LogDispatcherFILE(dir.file("one.log"));
    capture.queue().attach(first);
    KX_LOG(Log::llInfo) << "1";
    capture.queue().detach(first);
    // After the detach the queue no longer owns the sink, so it is deleted by hand.
    delete first;
    KX_LOG(Log::llInfo) << "2";
    auto* second = new Log::LogDispatcherFILE(dir.file("two.log"));
    capture.queue().replay(second);
    capture.queue().attach(second);
    const auto one = readLines(dir.file("one.log"));
    const auto two = readLines(dir.file("two.log"));
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 2u);
    // The whole line is compared, including the time: a replayed entry keeps its first time stamp.
    EXPECT_EQ(two[0], one[0]);  // replay keeps time, level, file, line and text
    EXPECT_TRUE(two[1].ends_with(": 2"));
}

TEST(LogFileTest, ExistingFileIsTruncatedAndMissingFolderWritesNothing) {
    TempDir dir;
    {
        std::ofstream(dir.file("old.log")) << "stale line\n";
    }
    QueueCapture capture;
    auto* file = new Log::LogDispatcherFILE(dir.file("old.log"));
    auto* nowhere = new Log::LogDispatcherFILE(dir.file("missing/debug.log"));
    EXPECT_FALSE(nowhere->isOpen());
    EXPECT_EQ(nowhere->getPath(), dir.file("missing/debug.log"));
    capture.queue().attach(file);
    // A sink without an open file may be attached too; it must neither disturb the other sink nor
    // create the folder.
    capture.queue().attach(nowhere);
    KX_LOG(Log::llInfo) << "fresh";
    const auto lines = readLines(dir.file("old.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(": fresh"));
    EXPECT_EQ(access(dir.file("missing").c_str(), F_OK), -1);
}

TEST(LogFileTest, ConcurrentLoggersNeverInterleaveWithinALine) {
    TempDir dir;
    QueueCapture capture;
    capture.queue().attach(new Log::LogDispatcherFILE(dir.file("mt.log")));
    // Long and uniform payloads, so that a piece of one thread's line inside another's would break
    // the pattern below.
    const std::string payloadA(300, 'a'), payloadB(300, 'b');
    auto logMany = [](const std::string& payload) {
        for (int i = 0; i < 2000; ++i) KX_LOG(Log::llInfo) << payload << ' ' << i;
    };
    std::thread a(logMany, payloadA), b(logMany, payloadB);
    a.join();
    b.join();
    const auto lines = readLines(dir.file("mt.log"));
    // Two threads with 2000 entries each; a lost or split line changes the count.
    ASSERT_EQ(lines.size(), 4000u);
    const std::regex shape(
        R"(\[\d\d:\d\d:\d\d\.\d\d\d\] \(info\) framework/tests/LogTest\.cpp:\d+: (a{300}|b{300}) \d+)");
    int nextA = 0, nextB = 0;
    for (const std::string& line : lines) {
        ASSERT_TRUE(std::regex_match(line, shape)) << line.substr(0, 120);
        // Each thread's lines keep their order.
        int& next = line.find(payloadA) != std::string::npos ? nextA : nextB;
        // The running number at the end must be the next one for its payload, so a lost, repeated
        // or swapped line fails here.
        ASSERT_TRUE(line.ends_with(" " + std::to_string(next))) << line.substr(line.size() - 10);
        ++next;
    }
}

}  // namespace
