#include "platform/Shell.h"

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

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
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))) return false;
    }
    return true;
}

class XdgShell : public Shell {
public:
    bool open(const std::string& target, const std::string& workingFolder) override {
        if (target.empty()) {
            setLastError(Error::FileNotFound);
            return false;
        }
        if (!looksLikeAddress(target)) {
            std::string path = target;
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
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // The short-lived shell starts xdg-open in the background, so the opened
        // program never becomes our child; 127 means no xdg-open. It waits up to
        // 3 s for xdg-open's answer: one that ends with an error (no file
        // manager, no handler) fails the open; one still running then has
        // started a program, which counts as opened.
        const char* script =
            "command -v xdg-open >/dev/null 2>&1 || exit 127; "
            "xdg-open \"$1\" </dev/null >/dev/null 2>&1 & p=$!; i=0; "
            "while kill -0 \"$p\" 2>/dev/null; do [ \"$i\" -ge 30 ] && exit 0; sleep 0.1; i=$((i+1)); done; "
            "wait \"$p\" && exit 0; exit 1";
        const char* argv[] = {"sh", "-c", script, "sh", target.c_str(), nullptr};
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            setLastErrorFromErrno(rc, workingFolder.empty() ? nullptr : workingFolder.c_str());
            return false;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            setLastError(WIFEXITED(status) && WEXITSTATUS(status) == 127 ? Error::FileNotFound : Error::GenFailure);
            return false;
        }
        return true;
    }
};

XdgShell g_realShell;
ServiceSeam<Shell> g_shell(g_realShell);

}  // namespace

Shell& shell() { return g_shell.get(); }

Shell* setShell(Shell* replacement) { return g_shell.replace(replacement); }

}  // namespace Platform
