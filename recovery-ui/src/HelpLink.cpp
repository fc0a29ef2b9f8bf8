/*
 * Turns a link from the program's texts into an address to open, placing relative paths in the
 * resource folder and leaving the others as they are.
 */
#include "recovery-ui/HelpLink.h"

#include <cctype>

namespace KXUI {

namespace {

// "scheme:" of two letters or more (a one-letter one would be a drive).
bool hasScheme(const std::string& link) {
    const size_t colon = link.find(':');
    // "c:/help" has its colon at 1 and has no scheme.
    if (colon == std::string::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(link[0]))) return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(link[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

std::string resolveLink(const std::string& link, const std::string& resourceFolder) {
    if (link.empty() || hasScheme(link) || link.front() == '/' || resourceFolder.empty()) return link;
    std::string folder = resourceFolder;
    if (folder.back() != '/') folder += '/';
    // With folder "/res", "./help/a.html" becomes "/res/help/a.html".
    std::string relative = link;
    while (relative.rfind("./", 0) == 0) relative.erase(0, 2);
    return folder + relative;
}

}  // namespace KXUI
