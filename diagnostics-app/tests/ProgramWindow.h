#pragma once
// A built program started as a user would, in the test's environment, and
// driven from outside through the X server: wait for a window by its title,
// click at a point of it, screenshot it, and collect the exit code.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testsupport/ShellCommand.h"

extern char** environ;

class ProgramWindow {
public:
    explicit ProgramWindow(const std::string& executable) {
        char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
        if (::posix_spawn(&m_pid, executable.c_str(), nullptr, nullptr, argv, environ) != 0) m_pid = -1;
    }
    ~ProgramWindow() {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGTERM);
            wait(5);
            if (!m_exited) ::kill(m_pid, SIGKILL);
            wait(5);
        }
    }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The id of the first visible window whose title matches `pattern`
    // (a regular expression), or empty after `seconds`.
    static std::string findWindow(const std::string& pattern, int seconds = 20) {
        for (int i = 0; i < seconds * 10; ++i) {
            const ShellCommand::Result r = ShellCommand::run("xdotool search --onlyvisible --name " +
                                                             ShellCommand::quote(pattern) + " 2>/dev/null");
            if (r.exitCode == 0 && !r.output.empty()) return r.output.substr(0, r.output.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::string();
    }
    static bool windowGone(const std::string& id, int seconds = 10) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (ShellCommand::run("xdotool getwindowname " + id + " >/dev/null 2>&1").exitCode != 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Width and height of a window.
    static bool size(const std::string& id, int& width, int& height) {
        const ShellCommand::Result r = ShellCommand::run("xdotool getwindowgeometry --shell " + id);
        const auto read = [&](const std::string& key) {
            const size_t at = r.output.find(key + "=");
            return at == std::string::npos ? -1 : std::stoi(r.output.substr(at + key.size() + 1));
        };
        width = read("WIDTH");
        height = read("HEIGHT");
        return r.exitCode == 0 && width > 0 && height > 0;
    }
    // A left click at (x, y) of the window's client area.
    static void click(const std::string& id, int x, int y) {
        ShellCommand::run("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
                          " sleep 0.2 click 1");
    }
    static bool screenshot(const std::string& id, const std::string& path) {
        // Bounded: import holds the display while it reads, and a window that
        // vanished meanwhile has been seen to leave it waiting.
        return ShellCommand::run("timeout 20 import -window " + id + " " + ShellCommand::quote(path)).exitCode == 0;
    }
    // The exit code, or -1 when the program has not ended within `seconds`
    // (or was ended by a signal).
    int wait(int seconds) {
        for (int i = 0; i < seconds * 20 && !m_exited; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return m_exited ? m_exitCode : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};
