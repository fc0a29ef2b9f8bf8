#pragma once
// Running the well-known tools of the field (exiftool, ImageMagick, icotool,
// libtiff's tools, python3 with Pillow) as oracles, and reading the files
// they write or the corpus holds.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "testsupport/ScratchFolder.h"

namespace TestSupport {

struct ToolOutput {
    int status = -1;  // the exit status; -1 when the command could not run
    std::string out;  // standard output
};

// The command line through the shell; standard error is dropped.
inline ToolOutput runCommand(const std::string& command) {
    ToolOutput result;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
        const int status = ::pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

// True when the shell finds the program.
inline bool hasTool(const std::string& name) {
    return runCommand("command -v '" + name + "' >/dev/null").status == 0;
}

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    return ScratchFolder::readAs<std::vector<uint8_t>>(path);
}

// One tag of exiftool's short output ("-s3"), without the line end; empty
// when exiftool has no such tag for the file.
inline std::string exiftoolTag(const std::string& path, const std::string& tag) {
    std::string out = runCommand("exiftool -s3 -" + tag + " '" + path + "'").out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace TestSupport
