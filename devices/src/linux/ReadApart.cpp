#include "ReadApart.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace Devices::Linux {

namespace {

bool writeAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
#define KX_NO_FORK_WITH_THREADS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KX_NO_FORK_WITH_THREADS 1
#endif
#endif

std::optional<std::string> readApart(const std::function<std::string()>& work) {
#ifdef KX_NO_FORK_WITH_THREADS
    // ThreadSanitizer's runtime can deadlock in a child forked beside other
    // threads: its builds, which check threads and never ship, read here.
    return work();
#endif
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return std::nullopt;
    }
    if (child == 0) {
        // Only the pipe is kept: a copy of another device's descriptor would
        // keep that device open for as long as this child waits, and a copy
        // of the standard output or error would keep whoever reads them (a
        // terminal's pipe, a test runner) waiting for their end as long.
        if (::dup2(pipe[1], 3) < 0) ::_exit(2);
        const int nothing = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) {
            if (nothing < 0 || ::dup2(nothing, fd) < 0) ::close(fd);
        }
        ::close_range(4, ~0U, 0);
        ::_exit(writeAll(3, work()) ? 0 : 2);
    }
    ::close(pipe[1]);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, size_t(n));
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return bytes;
}

}  // namespace Devices::Linux
