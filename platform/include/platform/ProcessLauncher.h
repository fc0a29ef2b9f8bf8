#pragma once
// Starting child programs, behind a replaceable object so tests can put canned
// children in place of real ones.
//
// The real launcher uses pipe2 + posix_spawnp with an argv array; the child's
// standard input, output and error are pipes whose parent ends are held by the
// ChildProcess; the child's ends are closed in the parent right after the start.
// SIGPIPE is ignored process-wide once the first child is started, so writing
// to a child that ended fails with BrokenPipe (109) instead of killing us.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct SpawnRequest {
    std::string program;                 // path, or a name looked up in PATH
    std::vector<std::string> arguments;  // argv[1..]
    std::string workingDirectory;        // empty: inherit
};

// One started child. Owned by its caller; used by one thread at a time.
// Destroying a child that has not been reaped kills it (SIGKILL) and reaps it.
class ChildProcess {
public:
    enum Pipe { pipeStdout = 0, pipeStderr = 1 };

    virtual ~ChildProcess() = default;

    // Bytes that can be read from the pipe now without blocking (0 on failure).
    virtual uint32_t available(Pipe pipe) = 0;
    // Reads up to `count` bytes without blocking; -1 on failure.
    virtual int64_t read(Pipe pipe, void* buffer, uint32_t count) = 0;
    // Writes all bytes to the child's input; false (last error set) on failure.
    virtual bool writeStdin(const void* buffer, uint32_t count) = 0;
    // True once the child has ended; then `exitCode` holds its code (a child
    // killed through kill() reports the code given there, one ended by another
    // signal 128 + the signal number).
    virtual bool hasExited(uint32_t& exitCode) = 0;
    // Ends the child and waits for its end, so hasExited() is true on return;
    // it then reports `exitCode` (a child that had ended already keeps its own).
    virtual bool kill(uint32_t exitCode) = 0;
    // True once no writer holds either output pipe any more (what is left in
    // them can still be read). Otherwise waits up to `milliseconds` for that
    // or for more output, and tells whether both are closed then.
    virtual bool outputClosed(uint32_t milliseconds) = 0;
    // Closes the parent's ends of the pipes (after the last drain).
    virtual void closePipes() = 0;
    // Process identifier, for the log.
    virtual uint32_t processId() const = 0;
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the child; null with the platform last error set on failure
    // (FileNotFound (2) for a missing program).
    virtual std::unique_ptr<ChildProcess> start(const SpawnRequest& request) = 0;
};

// The launcher in use: the real one unless replaced.
ProcessLauncher& processLauncher();
// Replaces the launcher (null restores the real one); returns the previous
// replacement (null when the real one was in use). The caller keeps ownership
// and keeps it alive while installed. Not thread-safe: tests install it before
// any child starts.
ProcessLauncher* setProcessLauncher(ProcessLauncher* launcher);

}  // namespace Platform
