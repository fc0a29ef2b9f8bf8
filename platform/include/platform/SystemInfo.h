#pragma once
// Facts about the running program and the machine, behind a replaceable object
// so tests can make a step fail or report fixed values.
//
// The real object reads /proc/self/exe, the current folder, gethostname, the
// environment, uname and /etc/os-release. Failing calls set the platform last
// error (Windows numbers). Main thread only (start-up and the system report).
#include <cstdint>
#include <string>

namespace Platform {

// The operating system as the system report prints it, in the fields of the
// Windows version record: the kernel release gives the three numbers, the
// distribution's name stands where the service-pack text would be.
struct OSVersion {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    std::string servicePack;
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint8_t productType = 0;
    uint16_t suiteMask = 0;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    // The absolute path of the program file; false (last error set) when unknown.
    virtual bool executablePath(std::string& path) = 0;
    // The current folder, without a trailing separator except for "/".
    virtual bool currentFolder(std::string& path) = 0;
    // The host name; empty when it cannot be read.
    virtual std::string computerName() = 0;
    // The user's per-user data folder ($XDG_DATA_HOME when it is an absolute
    // path, else $HOME/.local/share). Never made here: it may lie on a medium
    // that must not be written; whoever writes there makes it. Empty (last
    // error set) when there is no home.
    virtual std::string localAppDataFolder() = 0;
    virtual OSVersion osVersion() = 0;
};

// The object in use: the real one unless replaced.
SystemInfo& systemInfo();
// Replaces it (null restores the real one); returns the previous replacement.
// The caller keeps ownership and keeps it alive while installed.
SystemInfo* setSystemInfo(SystemInfo* replacement);

// "6.1.0-18-amd64" gives 6, 1 and 0: the leading decimal numbers separated by
// ".", missing ones 0.
void parseKernelRelease(const std::string& release, OSVersion& version);
// PRETTY_NAME of an os-release text (quotes removed), else NAME, else empty.
std::string osReleaseName(const std::string& text);

}  // namespace Platform
