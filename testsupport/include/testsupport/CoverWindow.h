#pragma once
// Another program's window (xmessage, from x11-utils) over the whole of a
// test's virtual screen, for as long as the object lives: a program's window
// below it can be seen coming to the front (GuiProgram::stackPosition). Test
// code only.
#include <signal.h>
#include <sys/wait.h>

#include <sstream>
#include <string>

#include "testsupport/GuiProgram.h"
#include "testsupport/ShellCommand.h"

class CoverWindow {
public:
    explicit CoverWindow(const std::string& display) {
        const ShellCommand::Result started = ShellCommand::run(
            "DISPLAY=" + display +
            " xmessage -name kxcover -geometry 1280x1024+0+0 'another program' >/dev/null 2>&1 & echo $!");
        m_pid = std::atoi(started.output.c_str());
        for (int wait = 0; wait < 100 && m_window.empty() && m_pid > 0; ++wait) {
            GuiProgram::pause(100);
            std::istringstream found(ShellCommand::run("DISPLAY=" + display +
                                                       " xdotool search --onlyvisible --classname '^kxcover$' 2>/dev/null")
                                         .output);
            std::getline(found, m_window);
        }
    }
    ~CoverWindow() {
        if (m_pid > 0) ::kill(m_pid, SIGTERM);
    }
    CoverWindow(const CoverWindow&) = delete;
    CoverWindow& operator=(const CoverWindow&) = delete;

    static bool available() { return ShellCommand::haveTool("xmessage") && ShellCommand::haveTool("xwininfo"); }
    // The window (an xdotool id); empty when it did not appear.
    const std::string& window() const { return m_window; }

private:
    pid_t m_pid = -1;
    std::string m_window;
};
