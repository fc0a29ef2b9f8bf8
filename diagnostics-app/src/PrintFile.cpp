/*
 * Proposes a file for printing and converts between absolute paths and file URIs. toURI escapes
 * byte by byte and fromURI undoes that, returning an empty string for what it can't accept.
 */
#include "diagnosticsapp/PrintFile.h"

#include "framework/FileSystem.h"

namespace PrintFile {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string proposed(const std::string& last, const std::string& home) {
    // The last file is proposed again while its folder still exists; the file itself need not.
    if (!last.empty() && Files::isDirectory(Files::getDirectory(last))) return last;
    return home + (home.empty() || home.back() != '/' ? "/" : "") + "report.pdf";
}

std::string toURI(const std::string& path) {
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        // Unsigned, because a negative char would give a negative index into digits below. The
        // byte 0xC3 becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += digits[byte >> 4];
            uri += digits[byte & 15];
        }
    }
    return uri;
}

std::string fromURI(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return std::string();
    std::string rest = uri.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return std::string();
    std::string path;
    for (size_t at = 0; at < rest.size(); ++at) {
        if (rest[at] != '%') {
            path += rest[at];
            continue;
        }
        // Both digits must lie inside the text, so a URI ending in "%4" is refused as a whole
        // rather than cut short.
        const int high = at + 2 < rest.size() ? hexValue(rest[at + 1]) : -1;
        const int low = at + 2 < rest.size() ? hexValue(rest[at + 2]) : -1;
        if (high < 0 || low < 0) return std::string();
        // For "%20" this is 2 * 16 + 0 = 32, a space. The loop's own step passes the percent sign
        // and the line below the two digits.
        path += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return path;
}

}  // namespace PrintFile
