#pragma once
// What the scan tool's FAT tests share: cards are made with the system's
// tools (mkfs.vfat, mtools), their bytes patched, and the files a scan wrote
// read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ScanInProcess.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

namespace FatCardEditing {

// The tools of `tools` that are not installed, joined by ", "; empty when all are.
inline std::string missingTools(std::initializer_list<const char*> tools) {
    std::string missing;
    for (const char* tool : tools)
        if (!TestSupport::hasTool(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
}

// Runs a shell command that must succeed (the system folders on the path, mtools unchecked).
inline void shell(const std::string& command) {
    const TestSupport::ToolOutput result =
        TestSupport::runCommand("export PATH=$PATH:/usr/sbin:/sbin LANG=C.UTF-8 MTOOLS_SKIP_CHECK=1; " + command);
    ASSERT_EQ(result.status, 0) << command;
}

// Runs a tool that must succeed straight, without a shell between: `words`
// are its name and arguments as given, its output is dropped; the
// environment is shell()'s. For tools run once per file of a card.
inline void run(const std::vector<std::string>& words) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LANG=", 5) != 0 && std::strncmp(*e, "MTOOLS_SKIP_CHECK=", 18) != 0) environment.push_back(*e);
    environment.push_back("LANG=C.UTF-8");
    environment.push_back("MTOOLS_SKIP_CHECK=1");
    std::vector<char*> argv, envp;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    for (std::string& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(failed, 0) << words[0] << " could not be started: " << std::strerror(failed);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string command;
    for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

// `size` bytes of noise, the same for the same seed.
inline std::string noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return bytes;
}

inline std::vector<uint8_t> readImage(const std::string& path) { return TestSupport::readFileBytes(path); }

inline void writeImage(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
}

inline uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
inline void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { put16(b, at, v), put16(b, at + 2, v >> 16); }

// The offset of the short entry named `name` (11 bytes, as stored) with the
// attribute bits `attributes`; 0 when there is none.
inline size_t findEntry(const std::vector<uint8_t>& b, const char* name, uint8_t attributes) {
    for (size_t at = 512; at + 32 <= b.size(); at += 32)
        if (std::memcmp(&b[at], name, 11) == 0 && b[at + 11] == attributes) return at;
    return 0;
}

inline uint32_t firstCluster(const std::vector<uint8_t>& b, size_t entry) {
    return le16(b, entry + 26) | le16(b, entry + 20) << 16;
}

// The lines kxscan wrote to stderr during an in-process scan, its exit status
// and its summary line. The runs of blocks it could not read are kept apart
// from what it tells of the volumes.
struct ScanTold {
    int status = -1;
    std::string json;
    std::set<std::string> lines;
    std::set<std::string> unreadableRuns;
};

inline ScanTold scanTelling(const std::string& image, const std::string& out, std::vector<std::string> extra = {}) {
    ScanTold told;
    testing::internal::CaptureStderr();
    told.status = scanInProcess(image, out, std::move(extra), &told.json);
    std::istringstream errors(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(errors, line);)
        if (line.rfind("kxscan: blocks ", 0) == 0)
            told.unreadableRuns.insert(line);
        else if (line.rfind("kxscan: ", 0) == 0)
            told.lines.insert(line);
    return told;
}

// Every regular file under `out`: path relative to it -> content.
inline std::map<std::string, std::string> writtenFiles(const std::string& out) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    if (!fs::exists(out)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), out).string()] = ScratchFolder::read(entry.path().string());
    return files;
}

// "a/b.partial.c" for "a/b.c", "a/b.partial" for "a/b": the name a find kept
// as partial is written under.
inline std::string partialPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, at) + ".partial" + path.substr(at);
}

// `expected` with the paths `deleted` names under their partial names: a
// deleted file read without a chain whose type proves nothing of its end is
// kept as partial, every byte of it.
template <typename Deleted>
std::map<std::string, std::string> keptAsPartial(const std::map<std::string, std::string>& expected, Deleted deleted) {
    std::map<std::string, std::string> kept;
    for (const auto& [path, content] : expected) kept[deleted(path) ? partialPath(path) : path] = content;
    return kept;
}

// The lines that tell such finds, and the count of finds not saved whole,
// taken out of `lines`; how many there were.
inline size_t takeUnprovenLines(std::set<std::string>& lines) {
    size_t unproven = 0;
    for (auto it = lines.begin(); it != lines.end();) {
        const bool summary = it->find(" find(s) not saved whole (") != std::string::npos;
        const bool find =
            it->find("was not saved whole: its end could not be proven from its bytes; kept as partial") !=
            std::string::npos;
        unproven += find;
        it = summary || find ? lines.erase(it) : std::next(it);
    }
    return unproven;
}

// The lines that tell which FAT copy was read and which were passed over,
// taken out of `lines`; the copy each names as read (1-based).
inline std::vector<int> takeFATCopyLines(std::set<std::string>& lines) {
    std::vector<int> used;
    const std::string readFrom = " was read from copy ";
    for (auto it = lines.begin(); it != lines.end();) {
        const size_t at = it->find(readFrom);
        if (it->rfind("kxscan: the FAT of the ", 0) != 0 || at == std::string::npos) {
            ++it;
            continue;
        }
        used.push_back(std::atoi(it->c_str() + at + readFrom.size()));
        it = lines.erase(it);
    }
    return used;
}

// The files under `out` are exactly `expected` (path -> content).
inline void expectExactlyWritten(const std::string& out, const std::map<std::string, std::string>& expected) {
    const std::map<std::string, std::string> files = writtenFiles(out);
    for (const auto& [path, content] : files) EXPECT_TRUE(expected.count(path)) << "unexpected: " << path;
    for (const auto& [path, content] : expected) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(files.count(path)) << "not written";
        EXPECT_TRUE(files.at(path) == content) << "content differs from the original";
    }
}

}  // namespace FatCardEditing
