#pragma once
// Runs an oracle tool of a test (md5sum, cmp, blkid, ...) through the shell and
// collects its standard output. Test code only: paths are quoted with quote().
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace ShellCommand {

struct Result {
    int exitCode = -1;  // -1 when the command could not be run or was killed
    std::string output;
};

inline Result run(const std::string& command) {
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = ::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

// Single-quoted for the shell.
inline std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The tool is found on the PATH (or in the admin folders, where blkid and mkfs live).
inline bool haveTool(const std::string& name) {
    return run("PATH=\"$PATH:/usr/sbin:/sbin\" command -v " + quote(name) + " >/dev/null 2>&1")
               .exitCode == 0;
}

// The first word of md5sum's output for the file, upper-cased; empty on failure.
// A device's cached blocks are dropped first: a file system mounted on it
// writes past that cache, so they may be older than the medium.
inline std::string md5sumOf(const std::string& path, const std::string& ddOptions = "") {
    const std::string forget = "{ [ ! -b " + quote(path) + " ] || dd if=" + quote(path) +
                               " iflag=nocache count=0 status=none; } && ";
    const std::string command = forget + (ddOptions.empty()
        ? "md5sum " + quote(path)
        : "dd if=" + quote(path) + " " + ddOptions + " status=none | md5sum");
    Result r = run(command + " 2>/dev/null");
    if (r.exitCode != 0 || r.output.size() < 32) return {};
    std::string digest = r.output.substr(0, 32);
    for (char& c : digest) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
    return digest;
}

}  // namespace ShellCommand
