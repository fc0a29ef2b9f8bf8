/*
 * Works out the user's home, documents and settings folders from environment variables, the
 * password database and user-dirs.dirs. absoluteTypedPath() and documentsFolderFromUserDirs() work
 * on their arguments alone, while the other public functions gather the inputs. Where a single
 * path is returned, an empty string means there is no answer. No folder is created here.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/LastError.h"

namespace Platform {

namespace {

// Unset and empty variables look the same to the callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// A folder there, or nothing yet; false (last error set) when something else
// stands at the name.
bool folderOrNothing(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error code, because a missing path may set that as well. Links are
    // followed, so a link to a folder counts as a folder and a dangling one as nothing.
    if (status.type() == std::filesystem::file_type::not_found || std::filesystem::is_directory(status)) return true;
    if (error) {
        setLastErrorFromErrno(error.value(), path.c_str());
        return false;
    }
    setLastError(Error::AlreadyExists);
    return false;
}

}  // namespace

std::string userHomeFolder() {
    std::string home = environment("HOME");
    if (!home.empty()) return home;
    // getpwuid_r: another thread may ask the password file meanwhile.
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry gives 0 with found still null, hence both tests. pw_dir points into
    // the local buffer, so it is copied into home before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        home = found->pw_dir;
    return home;
}

// An absolute path comes back unchanged, and "~" or "~/..." is put under home: "~/x" with
// "/home/u/" gives "/home/u/x". Anything else, such as "docs" or "~name/x", gives an empty string,
// as does a home that is not absolute.
std::string absoluteTypedPath(const std::string& typed, const std::string& home) {
    if (!typed.empty() && typed.front() == '/') return typed;
    if (typed.empty() || typed.front() != '~' || (typed.size() > 1 && typed[1] != '/')) return std::string();
    if (home.empty() || home.front() != '/') return std::string();
    std::string path = home;
    // "~/x" with home "/" is "/x", not "//x".
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (typed.size() > 1) path += path == "/" ? typed.substr(2) : typed.substr(1);
    return path;
}

// Each variable replaces only its own default. With home "/home/u" and just XDG_CACHE_HOME set to
// "/tmp/c", the result is "/home/u/.config", "/home/u/.local/share", "/tmp/c". Without a home,
// folders whose variable is unset are left out.
std::vector<std::string> chooserStoreFolders() {
    const std::string home = userHomeFolder();
    std::vector<std::string> folders;
    for (const auto& [variable, underHome] :
         {std::pair{"XDG_CONFIG_HOME", "/.config"}, std::pair{"XDG_DATA_HOME", "/.local/share"},
          std::pair{"XDG_CACHE_HOME", "/.cache"}}) {
        const std::string set = environment(variable);
        if (!set.empty())
            folders.push_back(set);
        else if (!home.empty())
            folders.push_back(home + underHome);
    }
    return folders;
}

// With home "/home/u", the line XDG_DOCUMENTS_DIR="$HOME/Papers/" gives "/home/u/Papers". A
// malformed line is passed over and does not undo an earlier good one.
std::string documentsFolderFromUserDirs(const std::string& text, const std::string& home) {
    std::istringstream lines(text);
    std::string line;
    std::string found;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::string key = "XDG_DOCUMENTS_DIR=";
        if (line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) {
            value = home + value.substr(5);
        } else if (value.empty() || value.front() != '/') {
            continue;  // the format allows only $HOME-relative or absolute paths
        }
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        found = value;  // the last assignment wins, as in a shell
    }
    return found;
}

std::string userDocumentsFolder() {
    const std::string home = environment("HOME");
    // HOME alone counts here; the password entry that userHomeFolder() falls back on is not asked.
    if (home.empty() || home.front() != '/') {
        setLastError(Error::PathNotFound);
        return std::string();
    }
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') config = home + "/.config";
    std::string folder;
    std::ifstream in(config + "/user-dirs.dirs");
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        folder = documentsFolderFromUserDirs(text.str(), home);
    }
    // Reached when the file is missing or holds no usable assignment.
    if (folder.empty()) folder = home + "/Documents";
    // A folder that does not exist yet is still returned; the last error comes from the check.
    if (!folderOrNothing(folder)) return std::string();
    return folder;
}

}  // namespace Platform
