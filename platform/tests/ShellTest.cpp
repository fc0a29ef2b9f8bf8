#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/LastError.h"
#include "platform/ShellWatch.h"

namespace {

// A temporary folder with a stand-in xdg-open that records its folder and
// argument, put first on PATH for the test.
class XdgShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kxshelltestXXXXXX";
        m_dir = mkdtemp(pattern);
        m_bin = m_dir + "/bin";
        mkdir(m_bin.c_str(), 0755);
        mkdir((m_dir + "/work").c_str(), 0755);
        std::ofstream(m_dir + "/work/photo.jpg") << "x";
        const std::string script = m_bin + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\necho \"$PWD|$1|$#\" > '" << record() << ".tmp' && mv '" << record()
                              << ".tmp' '" << record() << "'\n";
        chmod(script.c_str(), 0755);
        m_savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (m_bin + ":" + m_savedPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_savedPath.c_str(), 1);
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    std::string record() const { return m_dir + "/record.txt"; }

    // The stand-in runs detached: wait for what it wrote.
    std::string waitForRecord() const {
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(record());
            if (in) {
                std::ostringstream text;
                text << in.rdbuf();
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "<nothing>";
    }

    std::string m_dir, m_bin, m_savedPath;
};

TEST_F(XdgShellTest, OpensAnExistingFileInTheWorkingFolder) {
    ASSERT_TRUE(Platform::shell().start("photo.jpg", m_dir + "/work"));
    EXPECT_EQ(waitForRecord(), m_dir + "/work|photo.jpg|1\n");
}

TEST_F(XdgShellTest, PassesAddressesUnchangedAsOneArgument) {
    const std::string url = "https://example.invalid/a b?x=1&y=$HOME";
    ASSERT_TRUE(Platform::shell().start(url, ""));
    const std::string seen = waitForRecord();
    EXPECT_EQ(seen.substr(seen.find('|')), "|" + url + "|1\n");
}

TEST_F(XdgShellTest, FailsWithoutStartingAnythingForAMissingTarget) {
    struct Case {
        std::string target;
        std::string folder;
        Platform::WinError error;
    };
    const Case cases[] = {
        {m_dir + "/work/missing.jpg", "", Platform::Error::FileNotFound},
        {m_dir + "/nowhere/missing.jpg", "", Platform::Error::PathNotFound},
        {"", "", Platform::Error::FileNotFound},
        {"photo.jpg", m_dir + "/nowhere", Platform::Error::PathNotFound},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Platform::shell().start(c.target, c.folder)) << c.target;
        EXPECT_EQ(Platform::getLastError(), c.error) << c.target;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(access(record().c_str(), F_OK), 0);
}

// Without a desktop, xdg-open may take seconds to find that nothing can open
// the target (it runs the opened program in its own foreground): start()
// returns at once and outcome() tells its end, a failure (no file manager:
// exit 3) or not.
TEST_F(XdgShellTest, AnOpenersAnswerIsToldByItsOutcomeWheneverItComes) {
    const std::string go = m_dir + "/go";
    for (const int exitCode : {3, 0}) {
        const std::string script = m_bin + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nwhile [ ! -e '" << go << "' ]; do sleep 0.05; done\nexit " << exitCode
                              << "\n";
        chmod(script.c_str(), 0755);
        std::remove(go.c_str());
        const std::string target = m_dir + "/work/photo.jpg";
        ASSERT_TRUE(Platform::shell().start(target, "")) << exitCode;
        EXPECT_EQ(Platform::shell().outcome(target), Platform::Shell::Outcome::Pending) << exitCode;
        EXPECT_EQ(Platform::shell().outcome(m_dir + "/work"), Platform::Shell::Outcome::Opened);
        std::ofstream(go) << "x";
        Platform::Shell::Outcome outcome = Platform::Shell::Outcome::Pending;
        for (int i = 0; i < 500 && outcome == Platform::Shell::Outcome::Pending; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            outcome = Platform::shell().outcome(target);
        }
        EXPECT_EQ(outcome, exitCode == 0 ? Platform::Shell::Outcome::Opened : Platform::Shell::Outcome::Failed)
            << exitCode;
    }
}

// A watched open returns while the opener is still deciding (it waits for a
// file the test makes only afterwards) and tells a failure whenever it comes,
// once; a success or an opener still running tells nothing.
TEST_F(XdgShellTest, AWatchedOpenReturnsAtOnceAndTellsALateFailureOnce) {
    const std::string go = m_dir + "/go";
    const std::string target = m_dir + "/work/photo.jpg";
    const std::string script = m_bin + "/xdg-open";
    for (const int exitCode : {3, 0}) {
        std::ofstream(script) << "#!/bin/sh\ni=0\nwhile [ ! -e '" << go << "' ] && [ $i -lt 400 ]; do sleep 0.05; "
                              << "i=$((i+1)); done\ntouch '" << go << ".seen'\nexit " << exitCode << "\n";
        chmod(script.c_str(), 0755);
        std::remove(go.c_str());
        Platform::ShellWatch watch;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(watch.open(target, "")) << exitCode;
        ASSERT_TRUE(watch.open(target, "")) << exitCode;  // a second click: one answer
        // The opener answers only once the test lets it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "waited for the answer";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(watch.takeFailures().empty()) << exitCode << ": told while the opener runs";
        std::ofstream(go) << "x";
        // Polled until a failure is told, or a while after the opener's end.
        std::vector<std::string> told;
        for (int i = 0, after = 0; i < 500 && told.empty() && after < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            told = watch.takeFailures();
            if (access((go + ".seen").c_str(), F_OK) == 0) ++after;
        }
        std::remove((go + ".seen").c_str());
        if (exitCode == 0) {
            EXPECT_TRUE(told.empty());
        } else {
            EXPECT_EQ(told, std::vector<std::string>{target});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(watch.takeFailures().empty()) << exitCode << ": told twice";
    }
}

// Without xdg-open the opener starts and ends at once with 127: a failure;
// without a target nothing starts and open() says so.
TEST_F(XdgShellTest, AWatchedOpenFailsWithoutAnOpenerOrATarget) {
    Platform::ShellWatch watch;
    EXPECT_FALSE(watch.open(m_dir + "/work/missing.jpg", ""));
    EXPECT_EQ(Platform::getLastError(), Platform::Error::FileNotFound);
    setenv("PATH", (m_dir + "/empty").c_str(), 1);
    const std::string target = m_dir + "/work/photo.jpg";
    ASSERT_TRUE(watch.open(target, ""));
    std::vector<std::string> told;
    for (int i = 0; i < 500 && told.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        told = watch.takeFailures();
    }
    EXPECT_EQ(told, std::vector<std::string>{target});
}

TEST(ShellSeamTest, ReplacementIsUsedUntilRemoved) {
    struct Fake : Platform::Shell {
        int calls = 0;
        bool start(const std::string&, const std::string&) override { return ++calls, true; }
    } fake;
    Platform::Shell& real = Platform::shell();
    EXPECT_EQ(Platform::setShell(&fake), nullptr);
    EXPECT_EQ(&Platform::shell(), &fake);
    EXPECT_TRUE(Platform::shell().start("/nonexistent", ""));
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(Platform::setShell(nullptr), &fake);
    EXPECT_EQ(&Platform::shell(), &real);
}

}  // namespace
