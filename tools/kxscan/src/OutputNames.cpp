#include "OutputNames.h"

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

std::string numberedName(const std::string& name, unsigned n) {
    return withSuffix(name, "~" + std::to_string(n));
}

std::string temporaryName(const std::string& name) { return name + ".kxscan-part"; }

std::string partialName(const std::string& name) { return withSuffix(name, ".partial"); }

}  // namespace KxScan
