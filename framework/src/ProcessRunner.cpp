/*
 * Runs a child process and gathers its stdout and stderr in two queues without a reader thread.
 * Nearly every call goes through poll(), which drains the pipes and, once the child has exited,
 * takes the remaining output, keeps the exit code and drops the child. A non-null child therefore
 * means "running", also for a child whose end no poll has noticed yet. While it runs, some polling
 * call has to come regularly, or its output stays in the pipes.
 */
#include "framework/ProcessRunner.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "framework/ByteFifo.h"
#include "framework/LogEntry.h"
#include "platform/LastError.h"
#include "platform/ProcessLauncher.h"

namespace {

// Bounds one drain of one pipe, so a child writing without pause cannot keep a
// poll from returning.
constexpr int kMaxReadsPerDrain = 64;

void sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Killed children whose end is still awaited in the background.
std::atomic<uint32_t> g_childrenEnding{0};

}  // namespace

struct ProcessRunner::State {
    std::string program;
    std::string workingDirectory;
    std::vector<std::string> arguments;
    ByteFifo output;
    ByteFifo errors;
    std::unique_ptr<Platform::ChildProcess> child;  // null: not running
    uint32_t exitCode = 0;

    // Reserves room for all available bytes, then cuts the queue back to what was really read.
    // With 10 bytes queued, 100 available and 60 read, the queue grows to 110 and is truncated to
    // 70; a failed read restores 10.
    void drain(Platform::ChildProcess::Pipe pipe, ByteFifo& queue) {
        for (int i = 0; i < kMaxReadsPerDrain; ++i) {
            const uint32_t available = child->available(pipe);
            if (available == 0) return;
            const uint32_t before = queue.size();
            uint8_t* space = queue.appendSpace(available);
            const int64_t got = child->read(pipe, space, available);
            if (got < static_cast<int64_t>(available)) {
                queue.truncate(before + static_cast<uint32_t>(got > 0 ? got : 0));
                return;
            }
        }
    }

    void drainBoth() {
        drain(Platform::ChildProcess::pipeStdout, output);
        drain(Platform::ChildProcess::pipeStderr, errors);
    }

    // After the child's end: takes the output until no writer holds the pipes
    // any more. Only a process the child left behind can still hold them; it
    // is waited for at most kSettleMilliseconds.
    void drainToEnd() {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(kSettleMilliseconds);
        for (;;) {
            // Closed first: output drained after that is all there is.
            const bool closed = child->outputClosed(0);
            drainBoth();
            // Closed pipes alone are not enough: one drain stops after kMaxReadsPerDrain reads, so
            // bytes may be left for another round.
            if (closed && child->available(Platform::ChildProcess::pipeStdout) == 0 &&
                child->available(Platform::ChildProcess::pipeStderr) == 0)
                return;
            const auto now = Clock::now();
            if (now >= deadline) return;
            // With open pipes the remaining time is spent in outputClosed() instead of a busy
            // loop. The cast rounds down, so the + 1 turns 0.4 ms left into 1 instead of 0.
            if (!closed)
                child->outputClosed(uint32_t(
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
        }
    }
};

ProcessRunner::ProcessRunner() : m_state(std::make_unique<State>()) {}

// A child still running is killed, and the destructor blocks until poll() has seen its end.
ProcessRunner::~ProcessRunner() {
    if (m_state->child) {
        m_state->child->kill(0xFFFFFFFFu);
        waitForExit();
    }
}

// Ignored while a child runs. The poll comes first so that a child that has already ended does not
// block the change.
void ProcessRunner::setProgram(const std::string& path) {
    poll();
    if (!m_state->child) m_state->program = path;
}

void ProcessRunner::setWorkingDirectory(const std::string& path) {
    poll();
    if (!m_state->child) m_state->workingDirectory = path;
}

// Arguments add up and start() does not clear them, so a second start passes them again.
void ProcessRunner::addArgument(const std::string& argument) {
    poll();
    if (!m_state->child) m_state->arguments.push_back(argument);
}

// start() only logs this line; the child gets its arguments as a list. Program /bin/ls with -l and
// my dir gives "/bin/ls" -l "my dir".
std::string ProcessRunner::getCommandLine() const {
    std::string line = "\"" + m_state->program + "\"";
    for (const auto& argument : m_state->arguments) {
        line += ' ';
        if (argument.find_first_of(" \t") == std::string::npos)
            line += argument;
        else
            line += "\"" + argument + "\"";
    }
    return line;
}

// Refused while a child runs. Unread output of the previous run is discarded here, even if the
// launch then fails.
bool ProcessRunner::start() {
    poll();
    if (m_state->child) return false;
    m_state->errors.clear();
    m_state->output.clear();
    Platform::SpawnRequest request{m_state->program, m_state->arguments, m_state->workingDirectory};
    m_state->child = Platform::processLauncher().start(request);
    if (!m_state->child) {
        // After a failed launch the exit code holds the system's error number.
        m_state->exitCode = Platform::getLastError();
        KX_LOG(Log::llDebug) << "Could not start " << getCommandLine() << ": error " << m_state->exitCode;
        return false;
    }
    KX_LOG(Log::llDebug) << "Started process " << m_state->child->processId() << ": " << getCommandLine();
    return true;
}

bool ProcessRunner::isRunning() {
    poll();
    return m_state->child != nullptr;
}

// The queue outlives the child, so buffered output can still be read after its end.
uint32_t ProcessRunner::readStdout(uint32_t n, void* buffer) {
    poll();
    return m_state->output.read(buffer, n);
}

bool ProcessRunner::readStdoutLine(std::string& line) {
    poll();
    return m_state->output.readLine(line);
}

bool ProcessRunner::readStderrLine(std::string& line) {
    poll();
    return m_state->errors.readLine(line);
}

bool ProcessRunner::writeStdin(const std::string& data) {
    poll();
    if (!m_state->child) return false;
    return m_state->child->writeStdin(data.data(), static_cast<uint32_t>(data.size()));
}

// The first poll keeps the real exit code of a child that ended by itself; the second collects the
// killed one if its end already shows, otherwise a later poll does.
void ProcessRunner::terminate() {
    poll();
    if (m_state->child) m_state->child->kill(1);
    poll();
}

bool ProcessRunner::terminateWithin(uint32_t milliseconds) {
    poll();
    if (!m_state->child) return true;
    // The kill waits for the child's end; a thread of its own does it, which
    // owns the child from now on.
    std::shared_ptr<Platform::ChildProcess> child(std::move(m_state->child));
    // Shared with the thread, because this call may time out and return before the promise is
    // fulfilled.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> end = ended->get_future();
    // Raised before the thread exists and lowered before the promise is set, so a caller that gets
    // true no longer finds this child counted.
    g_childrenEnding += 1;
    std::thread([child, ended] {
        child->kill(1);
        child->closePipes();
        g_childrenEnding -= 1;
        ended->set_value();
    }).detach();
    // poll() no longer sees this child, so the code passed to kill() is recorded by hand.
    m_state->exitCode = 1;
    const bool done = end.wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready;
    if (!done) KX_LOG(Log::llWarning) << "Process " << child->processId() << " killed; it is still ending";
    return done;
}

uint32_t ProcessRunner::getChildrenEnding() { return g_childrenEnding; }

// The order matters: the first drain frees a child blocked on a full pipe, and the pipes are
// closed only after drainToEnd(), or its last output would be lost.
void ProcessRunner::poll() {
    if (!m_state->child) return;
    m_state->drainBoth();
    uint32_t code = 0;
    if (!m_state->child->hasExited(code)) return;
    m_state->drainToEnd();
    m_state->exitCode = code;
    m_state->child->closePipes();
    m_state->child.reset();
}

// Polls at least once, even for 0 milliseconds. It can take longer than asked, since a poll that
// finds the child ended also settles its output.
bool ProcessRunner::waitFor(uint32_t milliseconds) {
    const auto startTime = std::chrono::steady_clock::now();
    for (;;) {
        poll();
        if (!m_state->child) break;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - startTime);
        if (elapsed.count() >= milliseconds) break;
        sleepMs(kPollStepMilliseconds);
    }
    poll();
    return !m_state->child;
}

void ProcessRunner::waitForExit() {
    for (;;) {
        poll();
        if (!m_state->child) return;
        sleepMs(kPollStepMilliseconds);
    }
}

// Does not poll, so the value is that of the last end already noticed; 0 before the first.
uint32_t ProcessRunner::getExitCode() const { return m_state->exitCode; }
