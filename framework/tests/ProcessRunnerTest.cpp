#include "framework/ProcessRunner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <filesystem>
#include <thread>
#include <string>

#include "platform/LastError.h"
#include "platform/ProcessLauncher.h"
#include "testsupport/ScratchFolder.h"

namespace {

ProcessRunner& shell(ProcessRunner& runner, const std::string& script) {
    runner.setProgram("/bin/sh");
    runner.addArgument("-c");
    runner.addArgument(script);
    return runner;
}

std::string allStdout(ProcessRunner& runner) {
    std::string text;
    char buffer[65536];
    while (uint32_t n = runner.readStdout(sizeof buffer, buffer)) text.append(buffer, n);
    return text;
}

TEST(ProcessRunnerTest, CollectsStdoutAndStderrLinesAndTheExitCode) {
    ProcessRunner runner;
    shell(runner, "echo out1; echo err1 >&2; printf 'out2\\r\\n'; read go; exit 3");
    ASSERT_TRUE(runner.start());
    EXPECT_FALSE(runner.start()) << "one child at a time";
    EXPECT_TRUE(runner.writeStdin("\n"));
    runner.waitForExit();
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(3u, runner.getExitCode());
    std::string line;
    ASSERT_TRUE(runner.readStdoutLine(line));
    EXPECT_EQ("out1", line);
    ASSERT_TRUE(runner.readStdoutLine(line));
    EXPECT_EQ("out2", line);
    EXPECT_FALSE(runner.readStdoutLine(line));
    ASSERT_TRUE(runner.readStderrLine(line));
    EXPECT_EQ("err1", line);
    EXPECT_FALSE(runner.readStderrLine(line));

    // A second start reuses the settings and starts with empty queues.
    ASSERT_TRUE(runner.start());
    runner.writeStdin("\n");
    runner.waitForExit();
    EXPECT_EQ("out1\nout2\r\n", allStdout(runner));
}

// Output written by a process the child left behind still counts while it
// holds the pipe briefly; one holding it for good does not keep the runner
// waiting for its end.
TEST(ProcessRunnerTest, OutputOfAProcessLeftBehindIsTakenWithinTheSettleTime) {
    ProcessRunner quick;
    shell(quick, "(echo late) & echo early");
    ASSERT_TRUE(quick.start());
    quick.waitForExit();
    const std::string both = allStdout(quick);
    EXPECT_TRUE(both == "early\nlate\n" || both == "late\nearly\n") << both;

    ProcessRunner held;
    shell(held, "sleep 5 & echo early");
    ASSERT_TRUE(held.start());
    ASSERT_TRUE(held.waitFor(3000)) << "the runner waited for the process left behind";
    EXPECT_EQ("early\n", allStdout(held));
}

TEST(ProcessRunnerTest, StartFailuresGiveTheWindowsError) {
    ScratchFolder folder;
    struct Case {
        std::string program;
        uint32_t error;
    } cases[] = {
        {folder / "missing-program", 2},
        {"kx-no-such-program-on-path", 2},
        {folder / "no-folder/program", 3},
    };
    for (const auto& c : cases) {
        ProcessRunner runner;
        runner.setProgram(c.program);
        EXPECT_FALSE(runner.start()) << c.program;
        EXPECT_EQ(c.error, runner.getExitCode()) << c.program;
        EXPECT_FALSE(runner.isRunning());
    }
}

TEST(ProcessRunnerTest, CommandLineQuotesOnlyWhereNeeded) {
    ProcessRunner runner;
    runner.setProgram("/tools/dec");
    for (const char* a : {"-c", "a b", "", "x\ty", "say\"hi\""}) runner.addArgument(a);
    EXPECT_EQ("\"/tools/dec\" -c \"a b\"  \"x\ty\" say\"hi\"", runner.getCommandLine());
}

TEST(ProcessRunnerTest, ArgumentsReachTheChildUnchanged) {
    ProcessRunner runner;
    shell(runner, "for a in \"$@\"; do echo \"[$a]\"; done").addArgument("sh");
    for (const char* a : {"a b", "", "q\"uote", "back\\slash"}) runner.addArgument(a);
    ASSERT_TRUE(runner.start());
    runner.waitForExit();
    EXPECT_EQ("[a b]\n[]\n[q\"uote]\n[back\\slash]\n", allStdout(runner));
}

TEST(ProcessRunnerTest, WorkingDirectoryAndStdin) {
    ScratchFolder folder;
    ProcessRunner runner;
    runner.setWorkingDirectory(folder.path());
    shell(runner, "pwd; read line; echo \"got $line\"");
    ASSERT_TRUE(runner.start());
    EXPECT_TRUE(runner.writeStdin("hello\n"));
    ASSERT_TRUE(runner.waitFor(10000));
    std::string line;
    ASSERT_TRUE(runner.readStdoutLine(line));
    EXPECT_EQ(std::filesystem::canonical(folder.path()).string(), line);
    ASSERT_TRUE(runner.readStdoutLine(line));
    EXPECT_EQ("got hello", line);
    EXPECT_FALSE(runner.writeStdin("late\n")) << "the child has ended";
}

TEST(ProcessRunnerTest, TerminateEndsTheChildWithExitCodeOne) {
    ProcessRunner runner;
    runner.setProgram("sleep");
    runner.addArgument("30");
    ASSERT_TRUE(runner.start());
    EXPECT_FALSE(runner.waitFor(0)) << "still running after one pass";
    runner.terminate();
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(1u, runner.getExitCode());
    runner.terminate();  // nothing left to end
    EXPECT_EQ(1u, runner.getExitCode());
}

TEST(ProcessRunnerTest, DestroyingARunningRunnerKillsItsChild) {
    pid_t pid = 0;
    {
        ProcessRunner runner;
        shell(runner, "echo $$; exec sleep 30");
        ASSERT_TRUE(runner.start());
        std::string line;
        for (int i = 0; i < 500 && !runner.readStdoutLine(line); ++i) runner.waitFor(10);
        pid = static_cast<pid_t>(std::stol(line));
        ASSERT_GT(pid, 0);
        ASSERT_EQ(0, ::kill(pid, 0)) << "alive while the runner lives";
    }
    errno = 0;
    EXPECT_EQ(-1, ::kill(pid, 0)) << "killed and reaped by the destructor";
    EXPECT_EQ(ESRCH, errno);
}

TEST(ProcessRunnerTest, LargeOutputOnBothPipesArrivesWholeWithoutStalling) {
    // 600 KB on stderr first: far more than a pipe holds, while the owner only
    // ever asks for stdout. Then about 5.3 MB on stdout.
    std::string expected;
    for (int i = 1; i <= 800000; ++i) expected += std::to_string(i) + "\n";
    ASSERT_GT(expected.size(), 5u * 1024 * 1024);
    ProcessRunner runner;
    shell(runner, "seq 1 100000 >&2; seq 1 800000");
    ASSERT_TRUE(runner.start());
    std::string received;
    char buffer[100000];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (runner.isRunning() && std::chrono::steady_clock::now() < deadline) {
        const uint32_t n = runner.readStdout(sizeof buffer, buffer);
        received.append(buffer, n);
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(runner.isRunning()) << "the child stalled";
    received += allStdout(runner);
    EXPECT_EQ(0u, runner.getExitCode());
    EXPECT_EQ(expected.size(), received.size());
    EXPECT_TRUE(expected == received);
    int lines = 0;
    std::string line;
    while (runner.readStderrLine(line)) ++lines;
    EXPECT_EQ(100000, lines);
}

// A launcher whose children are scripted: shows the seam later tests use.
class FakeChild : public Platform::ChildProcess {
public:
    std::deque<std::string> output;  // one piece per poll
    uint32_t code = 7;
    bool exited = false;
    uint32_t available(Pipe pipe) override {
        return pipe == pipeStdout && !output.empty() ? static_cast<uint32_t>(output.front().size()) : 0;
    }
    int64_t read(Pipe, void* buffer, uint32_t count) override {
        std::memcpy(buffer, output.front().data(), count);
        output.pop_front();
        if (output.empty()) exited = true;
        return count;
    }
    bool writeStdin(const void*, uint32_t) override { return true; }
    bool hasExited(uint32_t& exitCode) override {
        exitCode = code;
        return exited;
    }
    bool kill(uint32_t exitCode) override {
        code = exitCode;
        exited = true;
        return true;
    }
    bool outputClosed(uint32_t) override { return exited; }
    void closePipes() override {}
    uint32_t processId() const override { return 42; }
};

class FakeLauncher : public Platform::ProcessLauncher {
public:
    Platform::SpawnRequest request;
    std::unique_ptr<Platform::ChildProcess> start(const Platform::SpawnRequest& r) override {
        request = r;
        auto child = std::make_unique<FakeChild>();
        child->output = {"line one\nline ", "two\n"};
        return child;
    }
};

TEST(ProcessRunnerTest, AReplacedLauncherStartsTheChildren) {
    FakeLauncher fake;
    Platform::ProcessLauncher* previous = Platform::setProcessLauncher(&fake);
    ProcessRunner runner;
    runner.setProgram("decoder");
    runner.setWorkingDirectory("/work");
    runner.addArgument("-x");
    ASSERT_TRUE(runner.start());
    runner.waitForExit();
    Platform::setProcessLauncher(previous);
    EXPECT_EQ("decoder", fake.request.program);
    EXPECT_EQ(std::vector<std::string>{"-x"}, fake.request.arguments);
    EXPECT_EQ("/work", fake.request.workingDirectory);
    EXPECT_EQ(7u, runner.getExitCode());
    EXPECT_EQ("line one\nline two\n", allStdout(runner));
}

// A child whose end after the kill takes as long as the test says, as a
// killed program's last close of a slow device does.
class SlowToEndChild : public FakeChild {
public:
    explicit SlowToEndChild(std::shared_future<void> allowed, std::shared_ptr<std::promise<void>> ended)
        : m_allowed(std::move(allowed)), m_ended(std::move(ended)) {
        output = {"running\n"};
    }
    ~SlowToEndChild() override { m_ended->set_value(); }
    int64_t read(Pipe, void* buffer, uint32_t count) override {
        std::memcpy(buffer, output.front().data(), count);
        output.pop_front();
        return count;
    }
    bool hasExited(uint32_t& exitCode) override {
        exitCode = code;
        return false;
    }
    bool kill(uint32_t exitCode) override {
        m_allowed.wait();
        return FakeChild::kill(exitCode);
    }

private:
    std::shared_future<void> m_allowed;
    std::shared_ptr<std::promise<void>> m_ended;
};

class SlowToEndLauncher : public Platform::ProcessLauncher {
public:
    std::promise<void> allow;
    std::shared_future<void> allowed = allow.get_future().share();
    std::shared_ptr<std::promise<void>> ended = std::make_shared<std::promise<void>>();
    std::unique_ptr<Platform::ChildProcess> start(const Platform::SpawnRequest&) override {
        return std::make_unique<SlowToEndChild>(allowed, ended);
    }
};

// terminateWithin: a child that ends at once is waited for; one still ending
// after the time given is left to end on its own, reaped in the background,
// and the runner is free at once.
TEST(ProcessRunnerTest, TerminateWithinLeavesAChildThatIsSlowToEnd) {
    ProcessRunner quick;
    quick.setProgram("sleep");
    quick.addArgument("30");
    ASSERT_TRUE(quick.start());
    EXPECT_TRUE(quick.terminateWithin(5000));
    EXPECT_FALSE(quick.isRunning());
    EXPECT_EQ(1u, quick.getExitCode());
    EXPECT_TRUE(quick.terminateWithin(0)) << "nothing left to end";

    SlowToEndLauncher slow;
    Platform::ProcessLauncher* previous = Platform::setProcessLauncher(&slow);
    ProcessRunner runner;
    runner.setProgram("formatter");
    ASSERT_TRUE(runner.start());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(runner.terminateWithin(100));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_FALSE(runner.isRunning());
    EXPECT_EQ(1u, runner.getExitCode());
    EXPECT_EQ(ProcessRunner::getChildrenEnding(), 1u);
    std::future<void> ended = slow.ended->get_future();
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "gone before its end";
    slow.allow.set_value();
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "never reaped";
    EXPECT_EQ(ProcessRunner::getChildrenEnding(), 0u);
    Platform::setProcessLauncher(previous);
}

}  // namespace
