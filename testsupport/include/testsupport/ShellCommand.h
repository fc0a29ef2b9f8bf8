#pragma once
// Runs an oracle tool of a test (md5sum, cmp, blkid, ...) through the shell and
// collects its standard output. Test code only: paths are quoted with quote().
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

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

inline std::string upperCased(std::string text) {
    for (char& c : text) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
    return text;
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
    return upperCased(r.output.substr(0, 32));
}

// md5sum's digests of the files, upper-cased, from one md5sum run over them
// all (it answers in their order); all empty when it failed for any.
inline std::vector<std::string> md5sumsOf(const std::vector<std::string>& paths) {
    std::vector<std::string> digests(paths.size());
    if (paths.empty()) return digests;
    std::string command = "md5sum";
    for (const std::string& path : paths) command += " " + quote(path);
    const Result result = run(command + " 2>/dev/null");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = result.output.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(result.output.substr(at, end - at));
    if (result.exitCode != 0 || lines.size() != paths.size()) return digests;
    // A name md5sum escapes puts a backslash before the digest.
    for (size_t i = 0; i < lines.size(); ++i)
        digests[i] = upperCased(lines[i].substr(lines[i].rfind('\\', 0) == 0 ? 1 : 0, 32));
    return digests;
}

}  // namespace ShellCommand
