#pragma once
// For tests that make their fixtures with command-line tools and compare
// results with a well-known tool: a shell command runner, file writing, and
// the listing of 7-Zip's technical mode ("7zz l -slt"). Whether a tool is
// there and a file's bytes come from ExternalTool.h, a file's text from
// ScratchFolder::read.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

namespace TestSupport {

struct ToolResult {
    int status = -1;  // the shell's exit status; -1 when it could not run
    std::string output;
};

// Runs a shell command; its standard output is captured, standard error is
// dropped.
inline ToolResult runTool(const std::string& command) {
    ToolResult result;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// "7zz l -slt" of an archive: the archive's own properties (Type, Physical
// Size, ...) and one property map per entry (Path, Size, Packed Size,
// Folder, Encrypted, ...). Empty when 7-Zip could not list it.
struct SevenZipListing {
    std::map<std::string, std::string> archive;
    std::vector<std::map<std::string, std::string>> entries;
};

inline SevenZipListing listWith7zip(const std::string& path, const std::string& options = "") {
    SevenZipListing listing;
    const ToolResult run = runTool("7zz l -slt " + options + " '" + path + "'");
    if (run.status != 0) return listing;
    // "--" opens the archive block, "----------" the entries; blank lines part entries.
    enum { before, archive, entries } part = before;
    std::map<std::string, std::string> current;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        std::string line = run.output.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "--") { part = archive; continue; }
        if (line == "----------") { part = entries; continue; }
        const size_t eq = line.find(" = ");
        if (part == entries && line.empty()) {
            if (!current.empty()) listing.entries.push_back(current);
            current.clear();
            continue;
        }
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        if (part == archive) listing.archive[key] = value;
        if (part == entries) current[key] = value;
    }
    if (!current.empty()) listing.entries.push_back(current);
    return listing;
}

}  // namespace TestSupport
