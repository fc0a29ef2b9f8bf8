/*
 * Finds a companion program and starts it detached from this one. locate gives the path, launch
 * hands it to a short-lived shell, and that shell is kept in m_starters until poll or the
 * destructor finds it has ended. What is tracked is the shell, not the program it started.
 */
#include "recovery-ui/CompanionLauncher.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "framework/LogEntry.h"
#include "platform/LastError.h"
#include "platform/ProcessLauncher.h"

namespace KXUI {

CompanionLauncher::CompanionLauncher() = default;

CompanionLauncher::~CompanionLauncher() {
    // The starters end at once; wait for the ones still running.
    for (auto& starter : m_starters) {
        uint32_t code = 0;
        // Waits at most 100 times 10 ms, about one second, for each starter, so a stuck one cannot
        // hold up the exit for good.
        for (int i = 0; i < 100 && !starter->hasExited(code); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool CompanionLauncher::launch(const std::string& executable, const std::string& workingFolder) {
    // A short shell starts the program in a session of its own with its
    // streams on /dev/null and ends at once.
    Platform::SpawnRequest request;
    request.program = "/bin/sh";
    // The path goes in as the shell's $0 and is quoted there, so blanks or shell characters in it
    // are not interpreted. The trailing & lets the shell end without waiting for the program.
    request.arguments = {"-c", "setsid \"$0\" </dev/null >/dev/null 2>&1 &", executable};
    request.workingDirectory = workingFolder;
    std::unique_ptr<Platform::ChildProcess> starter = Platform::processLauncher().start(request);
    if (!starter) {
        KX_LOG(Log::llWarning) << "Could not start " << executable << ": error " << uint32_t(Platform::getLastError());
        return false;
    }
    m_starters.push_back(std::move(starter));
    // True means that the shell was started; the program's own start is not reported back.
    return true;
}

void CompanionLauncher::poll() {
    std::erase_if(m_starters, [](const std::unique_ptr<Platform::ChildProcess>& starter) {
        uint32_t code = 0;
        return starter->hasExited(code);
    });
}

std::string CompanionLauncher::locate(const std::string& name, const std::string& programFolder,
                                      const std::string& searchPath) {
    if (name.empty()) return std::string();
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    if (!programFolder.empty()) {
        // A trailing slash leaves the path without a file name, and its parent is then the folder
        // itself. For "/opt/app/" and the name "card" the candidates are /opt/app/card and then
        // /opt/card/card.
        const fs::path folder = fs::path(programFolder).lexically_normal();
        const fs::path own = folder.has_filename() ? folder : folder.parent_path();
        candidates.push_back(own / name);
        candidates.push_back(own.parent_path() / name / name);
    }
    std::istringstream folders(searchPath);
    for (std::string entry; std::getline(folders, entry, ':');)
        if (!entry.empty()) candidates.push_back(fs::path(entry) / name);
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // Folders can have the execute bit too, so the regular-file test is needed beside access.
        // The first match wins, which puts the program's own surroundings before the search path.
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::string();
}

}  // namespace KXUI
