/*
 * Answers questions about the process and the machine from /proc, environment variables, uname and
 * /etc/os-release. osVersion() fetches the raw text and leaves its reading to the two free parsers
 * at the end, which touch no system state. systemInfo() gives the implementation that the seam
 * holds at the moment.
 */
#include "platform/SystemInfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/ServiceSeam.h"

namespace Platform {

namespace {

// Strips one matching pair of quotes. A lone quote character stays, and escapes inside the value
// are left as they are.
std::string unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

class LinuxSystemInfo : public SystemInfo {
public:
    bool executablePath(std::string& path) override {
        std::string buffer(PATH_MAX, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        // readlink adds no terminator and cuts long paths silently, so a completely filled buffer
        // is taken as cut: with a PATH_MAX of 4096, 4095 bytes pass and 4096 are refused.
        if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) {
            setLastErrorFromErrno(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        path.assign(buffer.data(), static_cast<size_t>(n));
        return true;
    }

    bool currentFolder(std::string& path) override {
        std::string buffer(PATH_MAX, '\0');
        if (!::getcwd(buffer.data(), buffer.size())) {
            setLastErrorFromErrno(errno);
            return false;
        }
        // Going through c_str() stops at the terminator; assigning the buffer itself would keep
        // all its padding zeros.
        path = buffer.c_str();
        return true;
    }

    std::string computerName() override {
        char name[HOST_NAME_MAX + 1] = {};
        // The last byte is held back and stays zero, because gethostname need not terminate a name
        // it cuts.
        if (::gethostname(name, sizeof name - 1) != 0) return std::string();
        return name;
    }

    std::string localAppDataFolder() override {
        std::string folder;
        const char* data = std::getenv("XDG_DATA_HOME");
        // A relative value is treated like an unset one, and HOME decides instead.
        if (data && data[0] == '/') {
            folder = data;
        } else {
            const char* home = std::getenv("HOME");
            if (!home || home[0] != '/') {
                setLastError(Error::PathNotFound);
                return std::string();
            }
            folder = std::string(home) + "/.local/share";
        }
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
    }

    OSVersion osVersion() override {
        OSVersion version;
        struct utsname names {};
        if (::uname(&names) == 0) parseKernelRelease(names.release, version);
        std::ifstream file("/etc/os-release");
        std::ostringstream text;
        // A file that cannot be read leaves the text empty, and with it servicePack.
        text << file.rdbuf();
        version.servicePack = osReleaseName(text.str());
        version.productType = 1;  // a workstation
        return version;
    }
};

LinuxSystemInfo g_realSystemInfo;
ServiceSeam<SystemInfo> g_systemInfo(g_realSystemInfo);

}  // namespace

SystemInfo& systemInfo() { return g_systemInfo.get(); }

SystemInfo* setSystemInfo(SystemInfo* replacement) { return g_systemInfo.replace(replacement); }

// Reads up to three dotted numbers and stops at the first thing that does not fit:
// "6.8.0-45-generic" gives 6, 8, 0 and "5.15-rc1" gives 5, 15, 0.
void parseKernelRelease(const std::string& release, OSVersion& version) {
    uint32_t* fields[] = {&version.majorVersion, &version.minorVersion, &version.buildNumber};
    // Cleared up front, so that an early stop leaves zeros and not the caller's old values.
    for (uint32_t* field : fields) *field = 0;
    size_t pos = 0;
    for (uint32_t* field : fields) {
        if (pos >= release.size() || release[pos] < '0' || release[pos] > '9') break;
        uint64_t value = 0;
        while (pos < release.size() && release[pos] >= '0' && release[pos] <= '9') {
            value = value * 10 + static_cast<uint64_t>(release[pos++] - '0');
            // Clamping at each digit keeps the next multiplication within 64 bits however long the
            // number is. The surplus digits are still consumed, so the following field is found.
            if (value > UINT32_MAX) value = UINT32_MAX;
        }
        *field = static_cast<uint32_t>(value);
        if (pos >= release.size() || release[pos] != '.') break;
        ++pos;
    }
}

std::string osReleaseName(const std::string& text) {
    std::string pretty;
    std::string name;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind from position 0 tests the prefix alone, so "CODENAME=" is not mistaken for
        // "NAME=". When a key is repeated, its last line wins.
        if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = unquote(line.substr(12));
        else if (line.rfind("NAME=", 0) == 0) name = unquote(line.substr(5));
    }
    return pretty.empty() ? name : pretty;
}

}  // namespace Platform
