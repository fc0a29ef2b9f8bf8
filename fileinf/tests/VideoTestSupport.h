#pragma once
// Shared pieces of the video container tests: a byte builder for synthetic
// files, parsers over plain bytes, external tools (ffmpeg, ffprobe,
// mediainfo, exiftool) and the files ffmpeg makes for them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "testsupport/ScratchFolder.h"

namespace VideoTest {

// Appends numbers in either byte order, texts and raw bytes.
struct ByteWriter {
    std::vector<uint8_t> bytes;

    ByteWriter& u8(uint32_t v) { bytes.push_back(uint8_t(v)); return *this; }
    ByteWriter& be16(uint32_t v) { return u8(v >> 8).u8(v); }
    ByteWriter& be24(uint32_t v) { return u8(v >> 16).be16(v & 0xFFFF); }
    ByteWriter& be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    ByteWriter& be64(uint64_t v) { return be32(uint32_t(v >> 32)).be32(uint32_t(v)); }
    ByteWriter& le16(uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    ByteWriter& le64(uint64_t v) { return le32(uint32_t(v)).le32(uint32_t(v >> 32)); }
    ByteWriter& text(const std::string& t) { bytes.insert(bytes.end(), t.begin(), t.end()); return *this; }
    ByteWriter& raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
    ByteWriter& zeros(size_t n) { bytes.resize(bytes.size() + n, 0); return *this; }
    size_t size() const { return bytes.size(); }
    // Overwrites a big-endian 32-bit number already written.
    void patchBe32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    }
};

// Numbers read back from built or made files.
struct ByteReader {
    explicit ByteReader(const std::vector<uint8_t>& b) : bytes(b) {}
    uint32_t be32(size_t at) const {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    }
    const std::vector<uint8_t>& bytes;
};

// A view that serves any read inside the data, with 512-byte blocks (so the
// data is padded with zeros to a whole block, as a recovered file is).
inline std::unique_ptr<FileInfTest::MemoryDataView> viewOf(const std::vector<uint8_t>& bytes, uint32_t blockSize = 512) {
    return std::make_unique<FileInfTest::MemoryDataView>(bytes, blockSize, 65536, false);
}

// A parser of type P over its own copy of the bytes, parsed with `flags`.
template <class P>
struct Parsed {
    Parsed(const std::vector<uint8_t>& bytes, uint32_t flags, uint32_t blockSize = 1)
        : view(viewOf(bytes, blockSize)), parser(view.get()), result(parser.parse(flags)) {}
    std::unique_ptr<FileInfTest::MemoryDataView> view;
    P parser;
    int result;
};

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

inline bool haveTool(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Standard output of a shell command; empty when it cannot run.
inline std::string runTool(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

// exiftool -s -n "Tag : value" lines; the first of each tag.
inline std::map<std::string, std::string> exiftoolTags(const std::string& path) {
    std::map<std::string, std::string> tags;
    std::istringstream lines(runTool("exiftool -s -n " + quoted(path)));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        if (colon != std::string::npos && !tags.count(line.substr(0, line.find(' '))))
            tags[line.substr(0, line.find(' '))] = line.substr(colon + 2);
    }
    return tags;
}

// The fields of one mediainfo template ("Video;%Width%|%Height%"), split at
// '|', without the line end; as many empty ones as needed up to `count`.
inline std::vector<std::string> mediainfoFields(const std::string& path, const std::string& inform, size_t count) {
    std::string text = runTool("mediainfo --Inform='" + inform + "' " + quoted(path));
    text = text.substr(0, text.find('\n'));
    std::vector<std::string> fields;
    std::istringstream in(text);
    for (std::string field; std::getline(in, field, '|');) fields.push_back(field);
    fields.resize(std::max(fields.size(), count));
    return fields;
}

// Local time is UTC while it lives.
class UtcTimeZone {
public:
    UtcTimeZone() {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcTimeZone() {
        if (m_had) ::setenv("TZ", m_old.c_str(), 1); else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

// Two-second test pictures and tones, each muxed once per test run.
class Fixtures {
public:
    static Fixtures& get() {
        static Fixtures fixtures;
        return fixtures;
    }

    // The path of the named file ("mpeg", "vob", "mp4", "mov", "3gp", "m4a",
    // "wmv", "wma", "flv", "mxf", "rm"); empty when ffmpeg is missing or
    // cannot make it.
    std::string path(const std::string& name) {
        auto found = m_made.find(name);
        if (found != m_made.end()) return found->second;
        std::string made;
        const auto recipe = recipes().find(name);
        if (recipe != recipes().end() && haveTool("ffmpeg")) {
            const std::string out = m_folder / ("fixture." + recipe->second.extension);
            const std::string command = "ffmpeg -hide_banner -loglevel error -y " + recipe->second.arguments +
                                        " -t 2 -metadata title=Title -metadata author=Author"
                                        " -metadata copyright=Copyright -metadata comment=Comment"
                                        " -metadata creation_time=2021-03-04T05:06:07Z " + quoted(out);
            if (std::system((command + " >/dev/null 2>&1").c_str()) == 0 && std::filesystem::exists(out)) made = out;
        }
        m_made[name] = made;
        return made;
    }

    static std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const auto& [name, recipe] : recipes()) result.push_back(name);
        return result;
    }

    const ScratchFolder& folder() const { return m_folder; }

private:
    struct Recipe {
        std::string extension;
        std::string arguments;
    };

    static const std::map<std::string, Recipe>& recipes() {
        static const std::string video = "-f lavfi -i testsrc=size=320x240:rate=25 ";
        static const std::map<std::string, Recipe> table = {
            {"mpeg", {"mpg", video + "-f lavfi -i sine=sample_rate=44100 -c:v mpeg1video -c:a mp2 -f mpeg"}},
            {"vob", {"vob", "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=48000 "
                            "-c:v mpeg2video -c:a mp2 -f vob"}},
            {"mp4", {"mp4", video + "-f lavfi -i sine=sample_rate=44100 -c:v mpeg4 -c:a aac -ac 2"}},
            {"mov", {"mov", video + "-f lavfi -i sine=sample_rate=22050 -c:v mpeg4 -c:a pcm_s16le"}},
            {"3gp", {"3gp", "-f lavfi -i testsrc=size=176x144:rate=15 -f lavfi -i sine=sample_rate=8000 "
                            "-c:v h263 -c:a aac -ac 1"}},
            {"m4a", {"m4a", "-f lavfi -i sine=sample_rate=32000 -c:a aac"}},
            {"wmv", {"wmv", video + "-f lavfi -i sine=sample_rate=44100 -c:v wmv2 -c:a wmav2 -ac 2"}},
            {"wma", {"wma", "-f lavfi -i sine=sample_rate=44100 -c:a wmav2"}},
            {"flv", {"flv", video + "-f lavfi -i sine=sample_rate=44100 -c:v flv1 -c:a mp3 -ac 2"}},
            {"mxf", {"mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 "
                            "-c:v mpeg2video -c:a pcm_s16le"}},
            {"rm", {"rm", video + "-f lavfi -i sine=sample_rate=8000 -c:v rv10 -c:a real_144 -ac 1"}},
        };
        return table;
    }

    ScratchFolder m_folder;
    std::map<std::string, std::string> m_made;
};

}  // namespace VideoTest
