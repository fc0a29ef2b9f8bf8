#pragma once
// Runs one child program with its standard input, output and error on pipes.
// Output is collected into two queues whenever the owner polls or waits (every
// operation but construction and getExitCode polls first), and both pipes are
// drained on every poll, so a child that fills one pipe while the owner reads
// the other does not stall.
//
// Typical use: setProgram, addArgument..., start; then read or readLine while
// isRunning (sleeping ~10 ms between attempts) or waitFor/waitForExit; then
// getExitCode. Children are started through Platform::processLauncher(), which
// tests may replace.
//
// One thread owns a runner; no locks. Destroying a runner whose child still
// runs kills the child (exit code 0xFFFFFFFF) and waits for it.
#include <cstdint>
#include <memory>
#include <string>

class ProcessRunner {
public:
    ProcessRunner();
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // The setters are ignored while a child runs. Arguments accumulate; they
    // are kept for later starts.
    void setProgram(const std::string& path);
    void setWorkingDirectory(const std::string& path);
    void addArgument(const std::string& argument);

    // False when a child already runs or the start failed; then getExitCode()
    // holds the Windows error (2 for a missing program). Clears both queues.
    bool start();
    bool isRunning();

    // Copies up to n queued output bytes into `buffer` and removes them.
    uint32_t readStdout(uint32_t n, void* buffer);
    bool readStdoutLine(std::string& line);
    bool readStderrLine(std::string& line);
    // Writes all bytes to the child's input; false when that failed (for
    // instance after the child ended).
    bool writeStdin(const std::string& data);

    // Kills a running child; it reports exit code 1.
    void terminate();
    // Kills a running child as terminate() does, but waits at most
    // `milliseconds` for its end; true when it ended (or none ran). A killed
    // child can take long to end inside the system (its last close of a slow
    // device flushes every write it left cached): such a child is left to end
    // on its own and reaped in the background, and the runner is free at once
    // (exit code 1).
    bool terminateWithin(uint32_t milliseconds);
    // Children of any runner that terminateWithin left ending in the
    // background and that have not ended yet. Any thread.
    static uint32_t getChildrenEnding();
    // True when the child has ended within `milliseconds`.
    bool waitFor(uint32_t milliseconds);
    void waitForExit();
    // 0 before the first start; the child's exit code once it ended; the
    // Windows error code after a failed start.
    uint32_t getExitCode() const;

    // Collects pending output and notices the child's end.
    void poll();

    // The command line as the log shows it: the program in double quotes,
    // then each argument after a blank, quoted only when it holds a blank or tab.
    std::string getCommandLine() const;

    // After the child's end its output is taken until no writer holds the
    // pipes; a process it left behind holding them is waited for this long, in ms.
    static constexpr uint32_t kSettleMilliseconds = 100;
    // Step of the waits, in ms.
    static constexpr uint32_t kPollStepMilliseconds = 10;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
