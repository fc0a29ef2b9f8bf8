/*
 * Exercises a guard that makes one holder per identifier the first instance and lets later ones
 * signal it. A guard settles its role when it is built; notifyFirstInstance() on a later guard
 * sets an event, and poll() on the first consumes that event and calls signal(). The shared
 * objects live in a folder chosen through environment variables, so these must be set before a
 * guard is built. Forked children show that the group spans processes and is freed when its holder
 * dies.
 */
#include "framework/SingleInstance.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Counts the signals that poll() delivers. The tests read the counter right after poll(), so they
// rely on signal() having run by the time it returns.
class CountingGuard : public Utils::SingleInstance {
public:
    using SingleInstance::SingleInstance;
    void signal() override { ++signals; }
    int signals = 0;
};

// Each test gets its own runtime folder, so runs never meet.
class SingleInstanceTest : public ::testing::Test {
protected:
    // An unset variable must be unset again rather than restored as empty, hence the separate
    // flag. The old value is copied because setenv() may invalidate the pointer that getenv()
    // returned.
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_hadOld)
            ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    ScratchFolder folder;
    // The '#' and '!' are dropped when object names are formed, so the fixture tests run with an
    // identifier that differs from its cleaned form.
    const std::string id = "Card Tool #2!";

private:
    bool m_hadOld = false;
    std::string m_old;
};

TEST(SingleInstanceNamesTest, OnlyLettersDigitsAndBlanksRemain) {
    EXPECT_EQ("ZRSIM_Card Tool 2", Utils::SingleInstance::mutexName("Card Tool #2!"));
    EXPECT_EQ("ZRSIE_Card Tool 2", Utils::SingleInstance::eventName("Card Tool #2!"));
    // Dots and slashes are dropped, so an identifier cannot turn into a path out of the folder.
    EXPECT_EQ("ZRSIM_etc", Utils::SingleInstance::mutexName("../etc/"));
    // Both bytes of the accented letter go, and so does the tab: only the plain blank counts as a
    // blank.
    EXPECT_EQ("abc", Utils::SingleInstance::cleanIdentifier("a\xC3\xA9" "b\tc"));
}

TEST_F(SingleInstanceTest, FirstAndLaterGuardsInOneProcess) {
    // Held by pointer so that the test can end this guard while `second` is still alive.
    auto first = std::make_unique<CountingGuard>(id);
    EXPECT_TRUE(first->isFirstInstance());
    CountingGuard second(id);
    EXPECT_FALSE(second.isFirstInstance());
    CountingGuard other("Another Tool");
    EXPECT_TRUE(other.isFirstInstance()) << "identifiers are separate groups";

    first->poll();
    EXPECT_EQ(0, first->signals) << "nothing signalled yet";
    second.notifyFirstInstance();
    second.notifyFirstInstance();
    first->poll();
    EXPECT_EQ(1, first->signals) << "two notifies before one poll are one signal";
    first->poll();
    EXPECT_EQ(1, first->signals) << "the event resets itself";
    second.notifyFirstInstance();
    first->poll();
    EXPECT_EQ(2, first->signals);

    first->notifyFirstInstance();  // nothing on the first instance
    second.poll();                 // nothing on a later instance
    EXPECT_EQ(0, second.signals);
    first->poll();
    EXPECT_EQ(2, first->signals);

    first.reset();
    // `second` still exists here, so this also shows that a later guard keeps no claim on the
    // group.
    CountingGuard next(id);
    EXPECT_TRUE(next.isFirstInstance()) << "free again once the first is gone";
}

TEST_F(SingleInstanceTest, ASecondProcessSignalsTheFirst) {
    CountingGuard first(id);
    ASSERT_TRUE(first.isFirstInstance());
    // The child reports through its exit status, since a failed expectation in its copy of the
    // test state would not reach the parent. It leaves with _exit() so that the inherited `first`
    // is not destroyed there and the test runner does not continue twice.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CountingGuard later(id);
        if (later.isFirstInstance()) ::_exit(1);
        later.notifyFirstInstance();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the other process saw itself as first";
    first.poll();
    EXPECT_EQ(1, first.signals);
}

TEST_F(SingleInstanceTest, AKilledFirstInstanceReleasesTheGroup) {
    // The child writes one byte after building its guard. The parent's read blocks until then, so
    // it cannot become the first instance by winning a race.
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CountingGuard first(id);
        const char flag = first.isFirstInstance() ? '1' : '0';
        (void)!::write(ready[1], &flag, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char flag = 0;
    ASSERT_EQ(1, ::read(ready[0], &flag, 1));
    ::close(ready[0]);
    EXPECT_EQ('1', flag);
    {
        CountingGuard later(id);
        EXPECT_FALSE(later.isFirstInstance());
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // SIGKILL runs no destructor, so the claim has to lapse with the process itself. The waitpid()
    // before this makes sure the process has ended.
    CountingGuard next(id);
    EXPECT_TRUE(next.isFirstInstance());
}

TEST_F(SingleInstanceTest, AnUnusableRuntimeFolderRunsAsTheFirstInstance) {
    // This folder is never created, and both the runtime folder and the temporary folder are
    // pointed at it, which leaves no usable place.
    const std::string missing = folder / "missing";
    ::setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
    ScopedEnvironment temporary("TMPDIR", missing.c_str());
    LogCapture log;
    CountingGuard guard(id);
    EXPECT_TRUE(guard.isFirstInstance());
    ASSERT_EQ(1u, log.levels().size()) << "the fallback is not silent";
    EXPECT_EQ(Log::llWarning, log.levels()[0]);
    guard.poll();  // no event: nothing happens
    EXPECT_EQ(0, guard.signals);
}

// Without a private runtime folder the objects go to "kx-<uid>" in the
// temporary folder, which may be shared with every user (mode 1777): the folder
// is the user's own (0700), and a link planted at its name or at an object's
// name is never followed.
TEST_F(SingleInstanceTest, ObjectsStayInAFolderPrivateToTheUser) {
    const std::string shared = folder / "shared";
    ScopedEnvironment temporary("TMPDIR", shared.c_str());
    const std::string target = folder / "target";
    const std::string own = shared + "/kx-" + std::to_string(::geteuid());
    const std::string lock = Utils::SingleInstance::mutexName(id);
    const struct {
        const char* what;
        const char* runtime;  // XDG_RUNTIME_DIR; empty: unset
        std::function<void()> plant;
        bool refused;  // runs as the first instance with a warning
    } cases[] = {
        {"no runtime folder", "", [] {}, false},
        {"a runtime folder open to all", "shared", [] {}, false},
        {"a link at the private folder's name", "", [&] { fs::create_symlink(target, own); }, true},
        {"a folder open to others at its name", "",
         [&] {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::all);
         },
         true},
        {"a link at the lock's name", "", [&] {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::owner_all);
             fs::create_symlink(target + "/" + lock, own + "/" + lock);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty folders, because the previous one left its objects or
        // planted links behind. The plant step must come after this and before the guard is built.
        fs::remove_all(shared);
        fs::remove_all(target);
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
        fs::create_directory(target);
        if (*c.runtime)
            ::setenv("XDG_RUNTIME_DIR", (folder / c.runtime).c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        c.plant();
        LogCapture log;
        {
            CountingGuard first(id);
            EXPECT_TRUE(first.isFirstInstance());
            EXPECT_EQ(c.refused, log.contains(Log::llWarning, "unavailable"));
            // A refused guard still calls itself first but has no shared objects, so the round
            // trip below applies only to the accepted cases.
            if (!c.refused) {
                CountingGuard second(id);
                EXPECT_FALSE(second.isFirstInstance());
                second.notifyFirstInstance();
                first.poll();
                EXPECT_EQ(1, first.signals);
                // symlink_status() does not follow links, so the mode read here belongs to
                // whatever stands at the name itself.
                EXPECT_EQ(fs::perms::owner_all, fs::symlink_status(own).permissions() & fs::perms::all);
                EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
                          fs::status(own + "/" + lock).permissions() & fs::perms::all);
                // When the runtime folder is the shared one, the lock must lie in the private
                // subfolder and not directly in it.
                EXPECT_FALSE(fs::exists(fs::path(shared) / lock));
            }
        }
        // The planted links lead into this folder, one of them to a lock file that does not exist
        // yet. Opening it for creation through the link would leave a file here.
        EXPECT_TRUE(fs::is_empty(target)) << "nothing was made through a link";
    }
}

}  // namespace
