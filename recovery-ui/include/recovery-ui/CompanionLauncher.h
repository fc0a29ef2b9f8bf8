#pragma once
// Starts the card program beside the recovery program through the platform's
// process launcher, detached: its own session, standard streams on /dev/null,
// so it outlives this program and never writes into a pipe nobody reads.
// UI thread only.
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class ChildProcess;
}

namespace KXUI {

class CompanionLauncher {
public:
    CompanionLauncher();
    ~CompanionLauncher();
    // Starts `executable` with `workingFolder` (empty: ours) as its folder.
    // False when it could not be started.
    bool launch(const std::string& executable, const std::string& workingFolder);
    // Reaps the short-lived starters that have ended (call on the tick).
    void poll();

private:
    std::vector<std::unique_ptr<Platform::ChildProcess>> m_starters;
};

}  // namespace KXUI
