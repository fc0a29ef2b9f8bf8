#include "OutputNames.h"

#include "framework/FileSystem.h"

namespace KxScan {

namespace {

// Where the extension starts, or npos; a dot at the start is part of the stem.
size_t extensionAt(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

std::string withSuffix(const std::string& name, const std::string& suffix) {
    const size_t dot = extensionAt(name);
    if (dot == std::string::npos) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

std::string cleanComponent(std::string name) {
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

std::string fitName(const std::string& name, size_t limit) { return Files::fitFileName(name, limit); }

std::string numberedName(const std::string& name, unsigned n, size_t limit) {
    const std::string suffix = "~" + std::to_string(n);
    if (limit == std::string::npos) return withSuffix(name, suffix);
    return withSuffix(fitName(name, limit > suffix.size() ? limit - suffix.size() : 0), suffix);
}

std::string flattenedName(const std::string& folders, const std::string& name, size_t limit) {
    std::string own = fitName(name, limit);
    if (folders.size() + own.size() <= limit) return folders + own;
    if (limit - own.size() < limit / 4) own = fitName(own, limit - limit / 4);
    static const std::string cut = "\u2026_";
    const size_t room = limit - own.size();
    return folders.substr(0, Files::characterBoundary(folders, room > cut.size() ? room - cut.size() : 0)) + cut + own;
}

std::string temporaryName(const std::string& name) { return name + ".kxscan-part"; }

std::string partialName(const std::string& name) { return withSuffix(name, ".partial"); }

}  // namespace KxScan
