#pragma once
// Oracle tools of the audio tests (ffmpeg, ffprobe, lame, sox, exiftool,
// file): finding them on PATH and running them through the project's
// ProcessRunner.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ProcessRunner.h"

namespace AudioTest {

// The tool's path on PATH, or empty.
inline std::string findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

// The names of those tools that are missing, blank-separated; empty when all
// are there.
inline std::string missingTools(const std::vector<std::string>& names) {
    std::string missing;
    for (const std::string& name : names)
        if (findTool(name).empty()) missing += (missing.empty() ? "" : " ") + name;
    return missing;
}

// Runs the tool with the arguments and returns its exit code (-1 when it
// cannot start); its standard output goes to `output` when given.
inline int runTool(const std::string& name, const std::vector<std::string>& arguments,
                   std::string* output = nullptr) {
    ProcessRunner runner;
    runner.setProgram(findTool(name));
    for (const std::string& argument : arguments) runner.addArgument(argument);
    if (!runner.start()) return -1;
    std::string collected;
    char buffer[4096];
    auto drain = [&] {
        while (uint32_t n = runner.readStdout(sizeof buffer, buffer)) collected.append(buffer, n);
    };
    while (!runner.waitFor(ProcessRunner::kPollStepMilliseconds)) drain();
    drain();
    if (output) *output = collected;
    return int(runner.getExitCode());
}

// Runs a tool that makes the fixture at `path`, named by the argument "OUT";
// its exit code.
inline int makeWithTool(const std::string& path, const std::string& tool, std::vector<std::string> arguments) {
    for (std::string& argument : arguments)
        if (argument == "OUT") argument = path;
    return runTool(tool, arguments);
}

}  // namespace AudioTest
