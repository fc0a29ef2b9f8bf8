#include "platform/ProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/ServiceSeam.h"

extern char** environ;

namespace Platform {

namespace {

// Room asked for the output pipe so a chatty child rarely waits for our next
// poll; the system may grant less (pipe-max-size), which is fine.
constexpr int kStdoutPipeSize = 16 * 1024 * 1024;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int* ptr() { return &m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

class PosixChild : public ChildProcess {
public:
    PosixChild(pid_t pid, int in, int out, int err) : m_pid(pid) {
        m_stdin.reset(in);
        m_pipes[pipeStdout].reset(out);
        m_pipes[pipeStderr].reset(err);
    }

    ~PosixChild() override {
        uint32_t code = 0;
        if (!hasExited(code)) kill(code);  // kills and reaps: no zombie left
    }

    uint32_t available(Pipe pipe) override {
        int n = 0;
        if (m_pipes[pipe].get() < 0 || ::ioctl(m_pipes[pipe].get(), FIONREAD, &n) != 0 || n < 0)
            return 0;
        return static_cast<uint32_t>(n);
    }

    int64_t read(Pipe pipe, void* buffer, uint32_t count) override {
        if (m_pipes[pipe].get() < 0) {
            setLastError(Error::InvalidHandle);
            return -1;
        }
        ssize_t n;
        do {
            n = ::read(m_pipes[pipe].get(), buffer, count);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (errno == EAGAIN) return 0;
            setLastErrorFromErrno(errno);
            return -1;
        }
        return n;
    }

    bool writeStdin(const void* buffer, uint32_t count) override {
        if (m_stdin.get() < 0) {
            setLastError(Error::InvalidHandle);
            return false;
        }
        const auto* in = static_cast<const uint8_t*>(buffer);
        uint32_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(m_stdin.get(), in + done, count - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                setLastErrorFromErrno(errno);
                return false;
            }
            done += static_cast<uint32_t>(n);
        }
        return true;
    }

    bool hasExited(uint32_t& exitCode) override {
        if (!m_reaped && !reap(WNOHANG)) return false;
        exitCode = m_exitCode;
        return true;
    }

    bool kill(uint32_t exitCode) override {
        // An unreaped child keeps its pid, so the signal cannot hit a stranger.
        if (m_reaped) {
            setLastError(Error::AccessDenied);  // the system's answer for an ended process
            return false;
        }
        if (::kill(m_pid, SIGKILL) != 0) {
            setLastErrorFromErrno(errno);
            return false;
        }
        m_killed = true;
        m_killCode = exitCode;
        // SIGKILL cannot be caught, so the wait is short; afterwards the child
        // is known to be gone and a poll sees it at once.
        reap(0);
        return true;
    }

    bool outputClosed(uint32_t milliseconds) override {
        pollfd fds[2];
        nfds_t count = 0;
        for (const Fd& pipe : m_pipes)
            if (pipe.get() >= 0) fds[count++] = pollfd{pipe.get(), POLLIN, 0};
        if (count == 0) return true;
        int rc;
        do {
            rc = ::poll(fds, count, int(milliseconds));
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0) return false;
        for (nfds_t i = 0; i < count; ++i)
            if (!(fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
        return true;
    }

    void closePipes() override {
        m_stdin.reset();
        m_pipes[pipeStdout].reset();
        m_pipes[pipeStderr].reset();
    }

    uint32_t processId() const override { return static_cast<uint32_t>(m_pid); }

private:
    // Collects the child's status; false while it still runs (WNOHANG).
    bool reap(int options) {
        int status = 0;
        pid_t rc;
        do {
            rc = ::waitpid(m_pid, &status, options);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) return false;
        m_reaped = true;
        if (rc < 0)
            m_exitCode = 0;  // reaped elsewhere: the code is lost
        else if (m_killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            m_exitCode = m_killCode;  // a child that ended before the kill keeps its own code
        else if (WIFEXITED(status))
            m_exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            m_exitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
        return true;
    }

    pid_t m_pid;
    Fd m_stdin;
    Fd m_pipes[2];
    bool m_reaped = false;
    bool m_killed = false;
    uint32_t m_killCode = 0;
    uint32_t m_exitCode = 0;
};

class PosixLauncher : public ProcessLauncher {
public:
    std::unique_ptr<ChildProcess> start(const SpawnRequest& request) override {
        static std::once_flag ignorePipeSignal;
        std::call_once(ignorePipeSignal, [] { ::signal(SIGPIPE, SIG_IGN); });

        // [0] read end, [1] write end; close-on-exec so no other child inherits them.
        Fd in[2], out[2], err[2];
        for (Fd* p : {in, out, err}) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                setLastErrorFromErrno(errno);
                return nullptr;
            }
            p[0].reset(fds[0]);
            p[1].reset(fds[1]);
        }
        // Without the privilege to exceed pipe-max-size (1 MiB by default) the
        // request fails outright, so step down to what the system grants.
        for (int size = kStdoutPipeSize; size > 65536; size /= 2)
            if (::fcntl(out[0].get(), F_SETPIPE_SZ, size) >= 0) break;
        // The parent never waits on a read.
        ::fcntl(out[0].get(), F_SETFL, O_NONBLOCK);
        ::fcntl(err[0].get(), F_SETFL, O_NONBLOCK);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 onto 0..2 drops close-on-exec for the child's copies only.
        posix_spawn_file_actions_adddup2(&actions, in[0].get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1].get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1].get(), STDERR_FILENO);
        if (!request.workingDirectory.empty())
            posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());

        // The child starts with default signal handling, whatever we ignore.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(request.program.c_str()));
        for (const auto& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, request.program.c_str(), &actions, &attributes,
                                      argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (rc != 0) {
            setLastErrorFromErrno(rc, request.program.find('/') != std::string::npos
                                          ? request.program.c_str()
                                          : nullptr);
            return nullptr;
        }
        // The child's ends are closed here (Fd destructors); keeping them would
        // hide the end of the child's output from us.
        auto child = std::make_unique<PosixChild>(pid, in[1].get(), out[0].get(), err[0].get());
        *in[1].ptr() = -1;
        *out[0].ptr() = -1;
        *err[0].ptr() = -1;
        return child;
    }
};

PosixLauncher g_posixLauncher;
ServiceSeam<ProcessLauncher> g_launcher(g_posixLauncher);

}  // namespace

ProcessLauncher& processLauncher() { return g_launcher.get(); }

ProcessLauncher* setProcessLauncher(ProcessLauncher* launcher) { return g_launcher.replace(launcher); }

}  // namespace Platform
