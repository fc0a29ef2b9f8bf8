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

    // Where the program `name` lies: beside this program (`programFolder`),
    // in a folder of its own name beside this program's folder (as the build
    // places them: apps/KX5/KX5, apps/QZM/QZM), else in a folder of
    // `searchPath` (":"-separated, as PATH). Empty when none of them is an
    // executable file.
    static std::string locate(const std::string& name, const std::string& programFolder,
                              const std::string& searchPath);

private:
    std::vector<std::unique_ptr<Platform::ChildProcess>> m_starters;
};

}  // namespace KXUI
