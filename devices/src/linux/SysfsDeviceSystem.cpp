#include "devices/linux/SysfsDeviceSystem.h"

#include <fstream>
#include <sstream>
#include <sys/utsname.h>

#include "framework/LogEntry.h"

namespace Devices::Linux {

namespace {

// mountinfo writes blank, tab, newline and backslash as three octal digits.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

}  // namespace

std::string SysfsDeviceSystem::describeSystem() {
    struct utsname name {};
    if (::uname(&name) != 0) return std::string();
    std::ostringstream text;
    text << name.sysname << " " << name.release << " " << name.version << " " << name.machine;
    return text.str();
}

std::vector<MountEntry> SysfsDeviceSystem::parseMountInfo(const std::string& text) {
    // Line: id parent major:minor root mountpoint options [optional...] - fstype source superopts
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string field;
        while (fields >> field) parts.push_back(field);
        size_t dash = 0;
        for (size_t i = 6; i < parts.size(); ++i) {
            if (parts[i] == "-") {
                dash = i;
                break;
            }
        }
        if (parts.size() < 5 || dash == 0 || dash + 2 >= parts.size()) continue;
        entries.push_back({unescapeMountField(parts[dash + 2]), unescapeMountField(parts[4])});
    }
    return entries;
}

std::vector<MountEntry> SysfsDeviceSystem::listMountPoints() {
    std::ifstream file("/proc/self/mountinfo");
    if (!file) {
        KX_LOG(Log::llError) << "Could not read /proc/self/mountinfo";
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parseMountInfo(text.str());
}

std::vector<DeviceInfo> SysfsDeviceSystem::enumerateClass(EInterfaceClass) {
    return {};
}

}  // namespace Devices::Linux
