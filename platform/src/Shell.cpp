/*
 * Opens files and addresses by running xdg-open through a short sh script, and tells later how
 * each run ended. start() checks the target, spawns the process and records its pid; outcome()
 * polls the recorded pids without blocking and keeps the names of targets that failed. An ended
 * opener stays a zombie until outcome() is called. One mutex guards both records, and callers
 * reach the current implementation through shell().
 */
#include "platform/Shell.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/ServiceSeam.h"

extern char** environ;

namespace Platform {

namespace {

// "scheme:" as in URLs and mailto: a letter, then letters, digits, '+', '-' or '.'.
bool looksLikeAddress(const std::string& target) {
    const auto colon = target.find(':');
    if (colon == std::string::npos || colon < 2) return false;  // "C:" style is no scheme
    for (size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // Digits and signs count only after the first letter: "h2:x" passes, "2h:x" does not, and
        // "/tmp/a:b" fails at its slash.
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))) return false;
    }
    return true;
}

class XdgShell : public Shell {
public:
    bool start(const std::string& target, const std::string& workingFolder) override {
        pid_t pid = 0;
        if (!spawn(target, workingFolder, pid)) return false;
        // Taken only after spawn() returns, because spawn() locks this same non-recursive mutex
        // itself.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running.push_back({target, pid});
        return true;
    }

    Outcome outcome(const std::string& target) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool running = false;
        // The sweep covers all openers, not just those of the asked target, so one call reaps
        // everything that has ended.
        for (auto opener = m_running.begin(); opener != m_running.end();) {
            int status = 0;
            const pid_t done = waitpid(opener->pid, &status, WNOHANG);
            if (done == 0) {
                running = running || opener->target == target;
                ++opener;
                continue;
            }
            // Entries stand in the order they were recorded, so of two ended openers for one
            // target the later decides. Death by a signal counts as failure; an error from waitpid
            // does not, since it gives no status.
            if (done == opener->pid && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) m_failed.insert(opener->target);
            else m_failed.erase(opener->target);
            opener = m_running.erase(opener);
        }
        if (running) return Outcome::Pending;
        // A target that was never started also answers Opened.
        return m_failed.count(target) != 0 ? Outcome::Failed : Outcome::Opened;
    }

private:
    // Starts the opener for `target`; false, with the last error set, when
    // there is nothing to open or it cannot start.
    bool spawn(const std::string& target, const std::string& workingFolder, pid_t& pid) {
        if (target.empty()) {
            setLastError(Error::FileNotFound);
            return false;
        }
        if (!looksLikeAddress(target)) {
            std::string path = target;
            // This joined path serves the existence check alone. xdg-open gets the target as
            // written and resolves it after the child has changed folder.
            if (path[0] != '/' && !workingFolder.empty()) path = workingFolder + "/" + path;
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                setLastErrorFromErrno(errno, path.c_str());
                return false;
            }
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        // Keeps this process's other open descriptors out of the opener.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // 127 means no xdg-open. The program it opens is its child (or, on a
        // desktop, the desktop's), never ours.
        const char* script =
            "command -v xdg-open >/dev/null 2>&1 || exit 127; "
            "exec xdg-open \"$1\" </dev/null >/dev/null 2>&1";
        // The target travels as $1 instead of being pasted into the script, so the shell does not
        // interpret quotes or semicolons in it. The second "sh" fills $0.
        const char* argv[] = {"sh", "-c", script, "sh", target.c_str(), nullptr};
        const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error number and need not set errno.
        if (rc != 0) {
            setLastErrorFromErrno(rc, workingFolder.empty() ? nullptr : workingFolder.c_str());
            return false;
        }
        // A fresh start wipes the verdict of an earlier one for the same target.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failed.erase(target);
        return true;
    }

    struct Opener {
        std::string target;
        pid_t pid;
    };
    std::mutex m_mutex;
    std::vector<Opener> m_running;  // openers started and not yet ended
    std::set<std::string> m_failed;  // targets whose last watched opener failed
};

XdgShell g_realShell;
ServiceSeam<Shell> g_shell(g_realShell);

}  // namespace

Shell& shell() { return g_shell.get(); }

Shell* setShell(Shell* replacement) { return g_shell.replace(replacement); }

}  // namespace Platform
