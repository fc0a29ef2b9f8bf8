#pragma once
// Helpers of the disc-recording tests: pseudo-drives of libburn, fixture files
// and checks of a written image with 7-Zip, md5sum and xorriso.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "discrec/LibburnBackend.h"
#include "discrec/RecordingEvent.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace DiscTest {

// Lists the given pseudo-drives after the bus scan while the object lives.
class PseudoDrives {
public:
    explicit PseudoDrives(std::vector<std::string> addresses, int kilobytesPerSecond = 0) {
        DiscRec::LibburnBackend::instance().setPseudoDrives(std::move(addresses), kilobytesPerSecond);
    }
    ~PseudoDrives() { DiscRec::LibburnBackend::instance().setPseudoDrives({}); }
    PseudoDrives(const PseudoDrives&) = delete;
    PseudoDrives& operator=(const PseudoDrives&) = delete;
};

// Records every progress event of a write.
class EventLog : public DiscRec::RecordingEventHandler {
public:
    void onRecordingProgress(const DiscRec::RecordingEvent& event) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    std::vector<DiscRec::RecordingEvent> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<DiscRec::RecordingEvent> m_events;
};

inline std::string md5Of(const std::string& path) {
    return ShellCommand::run("md5sum " + ShellCommand::quote(path)).output.substr(0, 32);
}

// Writes `bytes` random bytes (seeded by the name) and returns the path.
inline std::string makeFile(const ScratchFolder& folder, const std::string& name, size_t bytes) {
    std::string content = TestSupport::randomBytes(bytes, static_cast<uint32_t>(std::hash<std::string>()(name)));
    return folder.write(name, content);
}

// The files of the image by path (from its root, "/" between folders), read
// by 7-Zip, with their MD5 digests; empty when 7-Zip cannot open it.
inline std::map<std::string, std::string> filesBy7zip(const std::string& image) {
    ScratchFolder out;
    std::map<std::string, std::string> files;
    if (ShellCommand::run("7zz x -y -o" + ShellCommand::quote(out.path()) + " " +
                          ShellCommand::quote(image) + " >/dev/null 2>&1")
            .exitCode != 0)
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path()))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), out.path()).string()] =
                md5Of(entry.path().string());
    return files;
}

// The file paths of the image as xorriso reads its Rock Ridge tree.
inline std::set<std::string> filesByXorriso(const std::string& image) {
    const auto listing = ShellCommand::run("xorriso -indev " + ShellCommand::quote(image) +
                                           " -find / -type f 2>/dev/null");
    std::set<std::string> files;
    size_t start = 0;
    const std::string& text = listing.output;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.size() > 3 && line.front() == '\'' && line.back() == '\'')
            files.insert(line.substr(2, line.size() - 3));  // drop "'/" and "'"
        start = end + 1;
    }
    return files;
}

// Whether xorriso finds the image shorter than the volume it describes: a
// recording that stopped midway.
inline bool isCutShort(const std::string& image) {
    return ShellCommand::run("xorriso -indev " + ShellCommand::quote(image) + " -pvd_info 2>&1")
               .output.find("larger than readable size") != std::string::npos;
}

inline bool haveImageTools() {
    return ShellCommand::haveTool("7zz") && ShellCommand::haveTool("xorriso") &&
           ShellCommand::haveTool("md5sum");
}

}  // namespace DiscTest
