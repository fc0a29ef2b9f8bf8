#pragma once
// Drives a real program's windows from a test, as a user would: starts the
// built executable (it inherits the environment, so create a
// ProgramEnvironment first for a fresh HOME and XDG folders), waits for a
// window by its title, clicks and types through xdotool, takes screenshots
// with ImageMagick's import, and ends the program with SIGTERM (what a logout
// sends) or waits for it to end by itself.
//
// The program gets a virtual screen of its own (Xvfb, 1280x1024x24, 96 dpi),
// without a window manager unless asked for one, so its focus changes, key
// presses and pointer moves never reach the windows of other tests running
// beside it, nor theirs it. available() tells whether
// the tools are there (and that the GUI tests run at all: a display is set).
// Test code only; one thread.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/ShellCommand.h"

extern char** environ;

class GuiProgram {
public:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // `executable` is started with no arguments in its own folder; its
    // standard output and error go to `logFile`.
    GuiProgram(std::string executable, std::string logFile)
        : m_executable(std::move(executable)), m_logFile(std::move(logFile)) {}
    ~GuiProgram() {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_windowManager > 0) {
            ::kill(m_windowManager, SIGTERM);
            int status = 0;
            ::waitpid(m_windowManager, &status, 0);
        }
        stopScreen();
    }
    GuiProgram(const GuiProgram&) = delete;
    GuiProgram& operator=(const GuiProgram&) = delete;

    // The GUI tests run (under a display, as the other GUI tests) and the
    // virtual screen and the tools are there.
    static bool available() {
        const char* display = std::getenv("DISPLAY");
        return display != nullptr && *display != '\0' && ShellCommand::haveTool("Xvfb") && ShellCommand::haveTool("xdotool") && ShellCommand::haveTool("import");
    }

    // The screen's name (":N"); empty before start().
    const std::string& display() const { return m_display; }

    // Starts the screen, then the program on it.
    bool start() { return startScreen() && spawn(); }

    // Whether a window manager for startWithWindowManager is installed.
    static bool haveWindowManager() { return ShellCommand::haveTool("openbox") && ShellCommand::haveTool("xprop"); }
    // As start, with a window manager (openbox) on the screen first, ready
    // when the program starts: it frames, places and focuses windows as a
    // desktop's does. It ends with the screen.
    bool startWithWindowManager() {
        if (!startScreen()) return false;
        const std::string manager = "exec openbox >/dev/null 2>&1";
        char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(manager.c_str()), nullptr};
        const std::string screen = "DISPLAY=" + m_display;
        std::vector<char*> envp;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string(*entry).rfind("DISPLAY=", 0) != 0) envp.push_back(*entry);
        envp.push_back(const_cast<char*>(screen.c_str()));
        envp.push_back(nullptr);
        if (::posix_spawnp(&m_windowManager, "sh", nullptr, nullptr, argv, envp.data()) != 0) {
            m_windowManager = -1;
            return false;
        }
        // It announces itself on the root window once it manages the screen.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const ShellCommand::Result check =
                ShellCommand::run(onScreen() + "xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
            if (check.output.find("window id") != std::string::npos) return spawn();
            pause(100);
        }
        return false;
    }

    // Starts the program on the screen of `other`, which keeps that screen:
    // two programs, or two starts of one, side by side.
    bool startOnScreenOf(const GuiProgram& other) {
        m_display = other.display();
        return !m_display.empty() && spawn();
    }

    // The first visible window of the program whose title matches the
    // regular expression; empty after `timeoutMs` or when the program ended.
    std::string waitForWindow(const std::string& title, int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline && isRunning()) {
            const ShellCommand::Result found = ShellCommand::run(onScreen() + "xdotool search --all --onlyvisible --pid " +
                                                                std::to_string(m_pid) + " --name " +
                                                                ShellCommand::quote(title) + " 2>/dev/null");
            std::istringstream lines(found.output);
            std::string id;
            if (std::getline(lines, id) && !id.empty()) return id;
            pause(100);
        }
        return std::string();
    }

    // True once no visible window of the program matches the title.
    bool waitForWindowGone(const std::string& title, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const ShellCommand::Result found = ShellCommand::run(onScreen() + "xdotool search --all --onlyvisible --pid " +
                                                                std::to_string(m_pid) + " --name " +
                                                                ShellCommand::quote(title) + " 2>/dev/null");
            if (found.output.empty()) return true;
            pause(100);
        }
        return false;
    }

    // True once the window (an id) no longer exists.
    bool waitForWindowIdGone(const std::string& window, int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!xdotool("getwindowname " + window)) return true;
            pause(100);
        }
        return false;
    }

    // Where the window (an id) lies among the screen's top-level windows, bottom
    // first (xwininfo, from x11-utils); -1 when it is not there.
    int stackPosition(const std::string& window) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(window));
        const ShellCommand::Result tree = ShellCommand::run(onScreen() + "xwininfo -root -children 2>/dev/null");
        std::istringstream lines(tree.output);
        std::vector<std::string> topFirst;  // xwininfo lists the topmost first
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string id;
            if (words >> id && id.rfind("0x", 0) == 0) topFirst.push_back(id);
        }
        for (size_t i = 0; i < topFirst.size(); ++i)
            if (topFirst[i] == hex) return static_cast<int>(topFirst.size() - 1 - i);
        return -1;
    }

    // The window's own area (without a window manager's frame) on the screen.
    // (xwininfo: xdotool adds the frame's offset twice under a window manager.)
    Geometry geometry(const std::string& window) {
        Geometry g;
        const ShellCommand::Result result = ShellCommand::run(onScreen() + "xwininfo -id " + window + " 2>/dev/null");
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string key = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
            const int value = std::atoi(line.c_str() + colon + 1);
            if (key == "Absolute upper-left X") g.x = value;
            if (key == "Absolute upper-left Y") g.y = value;
            if (key == "Width") g.width = value;
            if (key == "Height") g.height = value;
        }
        return g;
    }

    // Reads the window's geometry until `holds` is true of it or `timeoutMs`
    // have passed; the last geometry read. Under load a window manager or
    // the program may take seconds to carry out a move or a resize.
    template <class Holds>
    Geometry waitForGeometry(const std::string& window, Holds holds, int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        Geometry now = geometry(window);
        while (!holds(now) && std::chrono::steady_clock::now() < deadline) {
            pause(100);
            now = geometry(window);
        }
        return now;
    }

    // Waits until the window manager started by startWithWindowManager has
    // taken the window (an id) in: it then sets the frame's extents on it,
    // and a move or resize made before that may be undone by its placement.
    // True at once without a window manager; false after `timeoutMs`.
    bool waitUntilManaged(const std::string& window, int timeoutMs = 20000) {
        if (m_windowManager <= 0) return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const ShellCommand::Result frame =
                ShellCommand::run(onScreen() + "xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
            if (frame.output.find(" = ") != std::string::npos) return true;
            pause(100);
        }
        return false;
    }

    // Once the window manager (if any) has taken the window in, moves it to
    // (x, y) as a user's drag does, again where the move was lost, and waits
    // until it arrived: the frame's corner (or the window's, without a
    // frame) at (x, y). False when it never did.
    bool moveAndWait(const std::string& window, int x, int y, int timeoutMs = 20000) {
        if (!waitUntilManaged(window, timeoutMs)) return false;
        const auto arrived = [x, y](const Geometry& g) { return g.x >= x && g.x <= x + 40 && g.y >= y && g.y <= y + 80; };
        for (int ask = 0; ask < 4; ++ask) {
            if (move(window, x, y) && arrived(waitForGeometry(window, arrived, timeoutMs / 4))) return true;
        }
        return false;
    }

    // The window's geometry once it lies centred over `owner`'s (within
    // `tolerance` pixels) after the window manager took it in, or after
    // `timeoutMs`: a dialog placed over its owner.
    Geometry waitUntilCentredOver(const std::string& window, const std::string& owner, int tolerance = 3,
                                  int timeoutMs = 20000) {
        waitUntilManaged(window, timeoutMs);
        const Geometry outer = geometry(owner);
        return waitForGeometry(
            window,
            [&](const Geometry& g) {
                return std::abs(g.x + g.width / 2 - (outer.x + outer.width / 2)) <= tolerance &&
                       std::abs(g.y + g.height / 2 - (outer.y + outer.height / 2)) <= tolerance;
            },
            timeoutMs);
    }

    // Moves the window (an id) to (x, y) of the screen, as a user's drag does.
    bool move(const std::string& window, int x, int y) {
        return xdotool("windowmove " + window + " " + std::to_string(x) + " " + std::to_string(y));
    }

    // Gives the window (an id) a new size, as a user's drag of its border does.
    bool resize(const std::string& window, int width, int height) {
        return xdotool("windowsize " + window + " " + std::to_string(width) + " " + std::to_string(height));
    }

    // A left click at (x, y) inside the window.
    bool click(const std::string& window, int x, int y) {
        const bool moved = xdotool("mousemove --window " + window + " " + std::to_string(x) + " " +
                                   std::to_string(y));
        pause(150);
        return moved && xdotool("click 1");
    }

    // Keys such as "Return", "Escape", "Tab" or "ctrl+a" to the window, which
    // gets the focus first (there is no window manager to give it).
    bool key(const std::string& window, const std::string& keys) {
        return focus(window) && xdotool("key --clearmodifiers " + keys);
    }
    bool type(const std::string& window, const std::string& text) {
        return focus(window) && xdotool("type --delay 20 " + ShellCommand::quote(text));
    }
    bool focus(const std::string& window) { return xdotool("windowfocus --sync " + window); }
    // Puts the window (an id, of any program on the screen) above the others.
    bool raise(const std::string& window) { return xdotool("windowraise " + window); }

    // Chooses `path` in the toolkit's file chooser whose title matches `title`,
    // typed into its location entry; true once the chooser has closed. A first
    // Return may only open a folder or be taken by the entry's completion, so
    // while the chooser stays Return is pressed again, then the path typed anew.
    bool chooseInFileDialog(const std::string& title, const std::string& path, int timeoutMs = 30000) {
        const std::string chooser = waitForWindow(title, timeoutMs);
        if (chooser.empty()) return false;
        pause(600);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt != 1) {
                key(chooser, "ctrl+l");
                pause(300);
                key(chooser, "ctrl+a");
                type(chooser, path);
                pause(300);
            }
            key(chooser, "Return");
            if (waitForWindowGone(title, attempt == 0 ? 3000 : 8000)) return true;
        }
        return false;
    }

    // chooseInFileDialog; where the chooser stays, it is dismissed with Escape,
    // lest it take the keys meant for what comes next.
    bool chooseOrDismiss(const std::string& title, const std::string& path, int timeoutMs = 30000) {
        if (chooseInFileDialog(title, path, timeoutMs)) return true;
        const std::string chooser = waitForWindow(title, 1000);
        if (!chooser.empty()) key(chooser, "Escape");
        return false;
    }

    // The whole screen ("root") or one window, as PNG.
    bool screenshot(const std::string& path, const std::string& window = "root") {
        const std::string grab = "timeout 20 import -window " + window + " " + ShellCommand::quote(path);
        return ShellCommand::run(onScreen() + grab + " 2>/dev/null").exitCode == 0;
    }

    // The colour of one pixel of the program's screen, "#RRGGBB"; empty when
    // it cannot be read.
    std::string pixel(int x, int y) {
        const ShellCommand::Result result = ShellCommand::run(
            onScreen() + "timeout 20 import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
            " -depth 8 txt:- 2>/dev/null");
        const size_t hash = result.output.find('#', result.output.find('\n'));  // past the header line
        return hash == std::string::npos ? std::string() : result.output.substr(hash, 7);
    }

    bool isRunning() {
        if (m_pid <= 0 || m_exited) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exited = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return false;
        }
        return true;
    }

    // Holds the program where it is (SIGSTOP) and lets it go on (SIGCONT):
    // its windows keep what they last drew, so a passing moment can be looked
    // at and photographed.
    bool suspend() { return m_pid > 0 && !m_exited && ::kill(m_pid, SIGSTOP) == 0; }
    bool resume() { return m_pid > 0 && !m_exited && ::kill(m_pid, SIGCONT) == 0; }

    // Asks the program to end as a logout does.
    bool terminate() { return m_pid > 0 && !m_exited && ::kill(m_pid, SIGTERM) == 0; }

    // The exit code (128 + signal for a killed program); -1 after the timeout,
    // with where the program's threads stand written to the test's output.
    int waitForExit(int timeoutMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (isRunning() && std::chrono::steady_clock::now() < deadline) pause(50);
        if (!m_exited && m_pid > 0)
            std::cerr << "[the program did not end within " << timeoutMs / 1000 << " s; its threads:]\n" << threads();
        return m_exited ? m_exitCode : -1;
    }

    // Where each thread of the running program is, as gdb shows it; for a
    // test's message when the program did not do what it waited for.
    std::string threads() const {
        if (m_exited || m_pid <= 0) return {};
        return ShellCommand::run("gdb -batch -nx -p " + std::to_string(m_pid) +
                                 " -ex 'thread apply all bt 25' 2>&1 | grep -E '^(Thread|#)'")
            .output;
    }

    std::string log() const {
        std::ifstream in(m_logFile);
        std::stringstream text;
        text << in.rdbuf();
        std::string output = text.str();
        // A program that could not open its screen: does the screen answer?
        if (output.find("Unable to initialize GTK") != std::string::npos)
            output += "\n[the test's screen " + m_display + (screenAnswers() ? " answers" : " does not answer") + "]\n";
        return output;
    }

    // True when a client can open the program's screen.
    bool screenAnswers() const {
        return ShellCommand::run(onScreen() + "xdotool getdisplaygeometry >/dev/null 2>&1").exitCode == 0;
    }

    static void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

private:
    // The program on m_display.
    bool spawn() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string folder = m_executable.substr(0, m_executable.rfind('/'));
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        char* argv[] = {const_cast<char*>(m_executable.c_str()), nullptr};
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string(*entry).rfind("DISPLAY=", 0) != 0) variables.push_back(*entry);
        variables.push_back("DISPLAY=" + m_display);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int result = ::posix_spawn(&m_pid, m_executable.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return result == 0;
    }

    // Runs xdotool on the program's screen; what it said goes to the test's
    // output when it failed.
    bool xdotool(const std::string& arguments) {
        const ShellCommand::Result result = ShellCommand::run(onScreen() + "xdotool " + arguments + " 2>&1");
        if (result.exitCode != 0) std::fprintf(stderr, "xdotool %s: %s\n", arguments.c_str(), result.output.c_str());
        return result.exitCode == 0;
    }
    std::string onScreen() const { return "DISPLAY=" + m_display + " "; }

    void stopScreen() {
        if (m_server <= 0) return;
        ::kill(m_server, SIGTERM);
        int status = 0;
        ::waitpid(m_server, &status, 0);
        m_server = -1;
    }

    // An Xvfb on a display number it picks itself (-displayfd): two tests
    // starting at once never end up on one screen, which a number chosen here
    // and checked for a free socket cannot promise.
    bool startScreen() {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return false;
        const int childFd = ready[1] == 20 ? 21 : 20;  // dup2 onto itself would keep close-on-exec
        const std::string fdText = std::to_string(childFd);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, ready[1], childFd);
        // -noreset: a server resets when its last client leaves, and a client
        // connecting meanwhile (the program, after a check of the screen) fails.
        const char* args[] = {"Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24",
                              "-dpi", "96", "-nolisten", "tcp", "-noreset", nullptr};
        const int result = ::posix_spawnp(&m_server, "Xvfb", &actions, nullptr, const_cast<char**>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        if (result != 0) {
            m_server = -1;
            ::close(ready[0]);
            return false;
        }
        // The number arrives, ended by a newline, once the server takes
        // connections; end of file means it failed to start.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{ready[0], POLLIN, 0};
            if (::poll(&entry, 1, 200) <= 0) continue;
            char c = 0;
            if (::read(ready[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(ready[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            stopScreen();
            return false;
        }
        m_display = ":" + number;
        return true;
    }

    std::string m_executable;
    std::string m_logFile;
    pid_t m_pid = -1;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::string m_display;
    bool m_exited = false;
    int m_exitCode = -1;
};
