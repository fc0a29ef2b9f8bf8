/*
 * Remembers the targets it has opened and, when asked, polls the shell and reports those that
 * failed.
 */
#include "platform/ShellWatch.h"

#include <algorithm>

#include "platform/Shell.h"

namespace Platform {

bool ShellWatch::open(const std::string& target, const std::string& workingFolder) {
    if (!shell().start(target, workingFolder)) return false;
    // The shell answers for the last opener of a target: one entry each.
    if (std::find(m_watched.begin(), m_watched.end(), target) == m_watched.end()) m_watched.push_back(target);
    return true;
}

std::vector<std::string> ShellWatch::takeFailures() {
    std::vector<std::string> failed;
    // Pending targets stay for the next call. Settled ones leave the list, so a failure is
    // reported once unless the target is opened again.
    for (auto target = m_watched.begin(); target != m_watched.end();) {
        const Shell::Outcome outcome = shell().outcome(*target);
        if (outcome == Shell::Outcome::Pending) {
            ++target;
            continue;
        }
        if (outcome == Shell::Outcome::Failed) failed.push_back(*target);
        target = m_watched.erase(target);
    }
    return failed;
}

}  // namespace Platform
