#pragma once
// The regular files of a FAT volume as The Sleuth Kit lists them (fls -r -p
// -l), with their bytes (icat; icat -r for deleted files) and, for deleted
// files, whether istat places them in one ascending run of sectors. Files of size 0 and the
// virtual "$" entries are left out. Needs fls, icat and istat.
#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "testsupport/ExternalTool.h"

namespace TestSupport {

struct ListedFile {
    bool deleted = false;
    uint64_t size = 0;
    std::string content;
    bool contiguous = true;  // deleted files only
};

// True when istat's "Sectors:" list is one ascending run.
inline bool istatSectorsContiguous(const std::string& istat) {
    const size_t at = istat.find("Sectors:");
    if (at == std::string::npos) return false;
    std::istringstream numbers(istat.substr(at + 8));
    uint64_t previous = 0, sector = 0;
    bool first = true;
    while (numbers >> sector) {
        if (!first && sector != previous + 1) return false;
        previous = sector;
        first = false;
    }
    return true;
}

// Path as fls prints it -> file, for the volume at sector `offset` of `image`.
inline std::map<std::string, ListedFile> sleuthKitManifest(const std::string& image, uint64_t offset) {
    const std::string where = "-o " + std::to_string(offset) + " '" + image + "'";
    std::map<std::string, ListedFile> manifest;
    std::istringstream lines(runCommand("fls -r -p -l " + where).out);
    static const std::regex line(R"(^r/r (\* )?(\d+)(?:\(realloc\))?:\t([^\t]*)\t(?:[^\t]*\t){4}(\d+)\t)");
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch m;
        if (!std::regex_search(text, m, line) || m[3].str().find('$') == 0) continue;
        ListedFile listed;
        listed.deleted = m[1].matched;
        listed.size = std::stoull(m[4]);
        if (listed.size == 0) continue;
        const std::string inode = m[2].str();
        listed.content = runCommand(std::string("icat ") + (listed.deleted ? "-r " : "") + where + " " + inode).out;
        // Live files follow their chain; only a deleted file's placement matters.
        if (listed.deleted) listed.contiguous = istatSectorsContiguous(runCommand("istat " + where + " " + inode).out);
        manifest[m[3]] = std::move(listed);
    }
    return manifest;
}

}  // namespace TestSupport
