// The switches are read once, at a process's first allocation, so each case
// runs in a fresh copy of this test program started with the environment
// set (death tests in the "threadsafe" style re-execute the binary).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "RecordingStore.h"
#include "framework/DebugAllocator.h"

namespace {

void* (*volatile plainNew)(std::size_t) = &::operator new;
void (*volatile plainDelete)(void*) noexcept = &::operator delete;

// Sets a variable for its lifetime, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class ReexecutingDeathTests : public testing::Test {
protected:
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }

private:
    std::string m_style;
};

// Prints what the allocator does in this process, for the parent to match,
// and exits.
[[noreturn]] void reportObservedBehaviour() {
    RecordingStore store;
    auto* p = static_cast<uint8_t*>(plainNew(32));
    const size_t total = store.call(0).total;
    const bool freshFilled = std::all_of(p, p + 32, [](uint8_t b) { return b == Memory::kFreshFill; });
    uint32_t front;
    std::memcpy(&front, p - 12, 4);
    std::memset(p, 0x11, 32);
    plainDelete(p);
    const uint8_t* released = store.releasedBytes();
    const bool releasedFilled = store.releasedCount() >= 32 &&
        std::all_of(released, released + 32, [](uint8_t b) { return b == Memory::kReleasedFill; });
    std::fprintf(stderr, "fresh=%d released=%d guards=%d total=%zu tracker=%d\n", freshFilled,
                 releasedFilled, front == Memory::kFrontGuard, total,
                 Memory::debugOptions().tracker);
    std::exit(0);
}

struct SwitchCase {
    const char* name;
    const char* value;
    const char* observed;
};

TEST_F(ReexecutingDeathTests, SwitchesFollowTheEnvironmentOfTheFirstAllocation) {
    const SwitchCase cases[] = {
        {"ALLOCFILL", "true", "fresh=1 released=1 guards=1 total=52"},
        {"ALLOCFILL", "YES", "fresh=1 released=1 guards=1 total=52"},
        {"ALLOCFILL", "1", "fresh=1 released=1 guards=1 total=52"},
        {"ALLOCFILL", "on", "fresh=0 released=0 guards=1 total=52"},
        {"ALLOCSIGNATURE", "no", "fresh=0 released=0 guards=0 total=48"},
        {"ALLOCSIGNATURE", "", "fresh=0 released=0 guards=0 total=48"},
        {"ALLOCSIGNATURE", "True", "fresh=0 released=0 guards=1 total=52"},
        // No tracker library on the search path: runs as usual.
        {"HEAPLEDGER", "yes", "guards=1 total=52 tracker=0"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.value);
        ScopedEnv set(c.name, c.value);
        EXPECT_EXIT(reportObservedBehaviour(), testing::ExitedWithCode(0), c.observed);
    }
}

std::string executablePath() {
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(ReexecutingDeathTests, TrackerHearsOfBlocksAndReportsOnFailureAndAtExit) {
    // The re-executed child runs this body again: it must keep the log name
    // it inherited and leave the lines already written alone.
    const char* inherited = std::getenv("FAKE_HEAPLEDGER_LOG");
    const std::string log = inherited ? std::string(inherited)
                                      : testing::TempDir() + "tracker-" +
                                            std::to_string(::getpid()) + ".log";
    if (!inherited)
        std::remove(log.c_str());
    ScopedEnv on("HEAPLEDGER", "True");
    ScopedEnv path("LD_LIBRARY_PATH", KX_TRACKER_DIR);
    ScopedEnv output("FAKE_HEAPLEDGER_LOG", log);
    EXPECT_EXIT(
        {
            void* watched = plainNew(12345);
            plainDelete(watched);
            Memory::setAllocationReportPrefix("/tmp/chosen");
            {
                RecordingStore store;
                store.failTotal(1000 + 20);
                try {
                    plainDelete(plainNew(1000));
                } catch (const std::bad_alloc&) {
                }
            }
            std::fprintf(stderr, "tracker=%d\n", Memory::debugOptions().tracker);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "tracker=1");

    const std::string lines = readFile(log);
    std::remove(log.c_str());
    // The executable's name has no extension, so the prefix is its whole path.
    const std::string expected = "prefix " + executablePath() + "\n" +
                                 "prefix /tmp/chosen\n" +
                                 "report 1 watched=1 freed=1 open=";
    EXPECT_EQ(lines.substr(0, expected.size()), expected) << lines;
    EXPECT_NE(lines.find("\nreport 2 watched=1 freed=1 open="), std::string::npos)
        << "the exit handler writes the report\n" << lines;
}

TEST_F(ReexecutingDeathTests, IncompleteTrackerIsIgnored) {
    ScopedEnv on("HEAPLEDGER", "1");
    ScopedEnv path("LD_LIBRARY_PATH", KX_INCOMPLETE_TRACKER_DIR);
    EXPECT_EXIT(reportObservedBehaviour(), testing::ExitedWithCode(0), "guards=1 total=52 tracker=0");
}

}  // namespace
