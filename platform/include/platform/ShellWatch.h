#pragma once
// Opens targets with shell() without waiting for the opener's answer, so a
// window stays responsive while the opener decides, and tells each failure
// whenever it comes: at once when the opener cannot start, or later when it
// ends with an error. A window polls takeFailures() from its timer. One
// thread.
#include <string>
#include <vector>

namespace Platform {

class ShellWatch {
public:
    // Starts opening `target` (see Shell::start); false, with the platform last
    // error set, when the opener could not be started: nothing is watched.
    bool open(const std::string& target, const std::string& workingFolder);
    // The watched targets whose opener ended with an error since the last
    // call, each told once; those opened are dropped, those still running kept.
    std::vector<std::string> takeFailures();
    // Whether any opener has not answered yet: a window's timer may stop once not.
    bool watching() const { return !m_watched.empty(); }

private:
    std::vector<std::string> m_watched;
};

}  // namespace Platform
