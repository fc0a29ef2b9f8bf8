#pragma once
// The surroundings of a program run in a test: a fresh folder with the user's
// home (HOME, made), data folder (XDG_DATA_HOME, not made), registry (XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS, see ConfigFolders) and runtime folder (XDG_RUNTIME_DIR, where
// the single-instance objects live) and temporary folder (TMPDIR, where the
// recovery program keeps its work files: programs of parallel tests must not
// clean up each other's) inside it; "UserProfile" is unset. Child
// processes inherit all of it. The previous environment comes back at the end.
// Not thread-safe: create it before anything reads these variables.
#include <memory>
#include <string>
#include <vector>

#include "testsupport/ConfigFolders.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"

class ProgramEnvironment {
public:
    ProgramEnvironment() {
        set("HOME", home());
        set("XDG_DATA_HOME", data());
        set("XDG_RUNTIME_DIR", runtime());
        set("TMPDIR", temporary());
        // A user's home is there, as on any machine; the programs make none.
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(runtime());
        std::filesystem::create_directories(temporary());
        unset("UserProfile");
    }
    ~ProgramEnvironment() {
        while (!m_variables.empty()) m_variables.pop_back();  // last set, first restored
    }
    ProgramEnvironment(const ProgramEnvironment&) = delete;
    ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;

    const ScratchFolder& folder() const { return m_folder; }
    std::string home() const { return m_folder / "home"; }
    std::string data() const { return m_folder / "data"; }
    std::string runtime() const { return m_folder / "run"; }
    std::string temporary() const { return m_folder / "tmp"; }
    const ConfigFolders& registry() const { return m_registry; }

    // Further variables, restored with the rest.
    void set(const char* name, const std::string& value) {
        m_variables.push_back(std::make_unique<ScopedEnvironment>(name, value.c_str()));
    }
    void unset(const char* name) {
        set(name, "");
        ::unsetenv(name);
    }

private:
    ScratchFolder m_folder;
    ConfigFolders m_registry;
    std::vector<std::unique_ptr<ScopedEnvironment>> m_variables;
};
