#pragma once
// Runs `kxscan scan IMAGE --out OUT --fs ARGS...` inside the test's process:
// the exit status (-1 when the options or the image are refused), and the
// summary line in `json` when one is asked for.
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageSource.h"
#include "Options.h"

inline int scanInProcess(const std::string& image, const std::string& out, std::vector<std::string> extra = {},
                         std::string* json = nullptr) {
    std::vector<std::string> args = {"kxscan", "scan", image, "--out", out, "--fs"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    KxScan::Options options;
    std::string error;
    if (!KxScan::parseOptions(int(argv.size()), argv.data(), options, error)) return -1;
    KxScan::ImageSource source;
    if (source.open(options, error) != resOK) return -1;
    std::FILE* printed = std::tmpfile();
    const int status = KxScan::runScan(options, source, printed);
    if (json) {
        std::rewind(printed);
        char line[4096] = {};
        *json = std::fgets(line, sizeof line, printed) ? line : "";
    }
    std::fclose(printed);
    return status;
}
