#pragma once
// The built program started as a user would, in the test's environment, on a
// virtual screen of its own (GuiProgram): windows of tests running beside it
// can neither cover its windows nor take its clicks. Waits for a window by its
// title, clicks at a point of it or sends it keys, screenshots it and collects
// the exit code.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "testsupport/GuiProgram.h"

class ProgramWindow {
public:
    explicit ProgramWindow(const std::string& executable) : m_gui(executable, logFile()) { m_started = m_gui.start(); }
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    bool started() const { return m_started; }
    // The program's driver, for helpers that take one.
    GuiProgram& gui() { return m_gui; }

    // The id of the program's first visible window whose title matches
    // `pattern` (a regular expression), or empty after `seconds`.
    std::string findWindow(const std::string& pattern, int seconds = 20) {
        return m_gui.waitForWindow(pattern, seconds * 1000);
    }
    bool windowGone(const std::string& id, int seconds = 10) { return m_gui.waitForWindowIdGone(id, seconds * 1000); }
    // Width and height of a window.
    bool size(const std::string& id, int& width, int& height) {
        const GuiProgram::Geometry geometry = m_gui.geometry(id);
        width = geometry.width;
        height = geometry.height;
        return width > 0 && height > 0;
    }
    // The main window's id and size once it shows; empty when it did not.
    std::string mainWindow(int& width, int& height) {
        const std::string main = findWindow("^QZM - memory card diagnostics$");
        return !main.empty() && size(main, width, height) ? main : std::string();
    }
    // A left click at (x, y) of the window's client area.
    void click(const std::string& id, int x, int y) { m_gui.click(id, x, y); }
    // Keys such as "Tab", "shift+Tab" or "space" to the window (which gets the
    // focus first).
    bool key(const std::string& id, const std::string& keys) { return m_gui.key(id, keys); }
    bool screenshot(const std::string& id, const std::string& path) { return m_gui.screenshot(path, id); }
    // What the program wrote to its standard output and error so far.
    std::string log() const { return m_gui.log(); }
    // SIGTERM, as a logout sends it.
    bool terminate() { return m_gui.terminate(); }
    // The exit code, or -1 when the program has not ended within `seconds`
    // (or was ended by a signal).
    int wait(int seconds) {
        const int code = m_gui.waitForExit(seconds * 1000);
        return code >= 128 ? -1 : code;
    }

private:
    static std::string logFile() {
        static std::atomic<int> count{0};
        return (std::filesystem::temp_directory_path() /
                ("qzm-program-" + std::to_string(::getpid()) + "-" + std::to_string(count++) + ".log"))
            .string();
    }

    GuiProgram m_gui;
    bool m_started = false;
};
