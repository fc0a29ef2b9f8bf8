#pragma once
// Points the registry's folders at a fresh temporary folder for the lifetime of
// the object: the user's configuration folder (XDG_CONFIG_HOME) at
// <temp>/user and the machine-wide one (XDG_CONFIG_DIRS) at <temp>/machine.
// The previous environment comes back, and the folder is removed, at the end.
// Not thread-safe (it changes the environment): create it in the test body or
// fixture before anything reads the registry.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class ConfigFolders {
public:
    ConfigFolders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kxconfig-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
        override("XDG_CONFIG_HOME", m_path + "/user", m_home);
        override("XDG_CONFIG_DIRS", m_path + "/machine", m_dirs);
    }
    ~ConfigFolders() {
        restore("XDG_CONFIG_HOME", m_home);
        restore("XDG_CONFIG_DIRS", m_dirs);
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    ConfigFolders(const ConfigFolders&) = delete;
    ConfigFolders& operator=(const ConfigFolders&) = delete;

    const std::string& path() const { return m_path; }
    std::string user() const { return m_path + "/user"; }
    std::string machine() const { return m_path + "/machine"; }

private:
    static void override(const char* name, const std::string& value, std::optional<std::string>& saved) {
        if (const char* old = std::getenv(name)) saved = old;
        ::setenv(name, value.c_str(), 1);
    }
    static void restore(const char* name, const std::optional<std::string>& saved) {
        if (saved) ::setenv(name, saved->c_str(), 1);
        else ::unsetenv(name);
    }

    std::string m_path;
    std::optional<std::string> m_home;
    std::optional<std::string> m_dirs;
};
