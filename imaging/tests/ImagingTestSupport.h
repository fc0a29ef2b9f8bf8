#pragma once
// Helpers of the codec library's tests: file and command output reading,
// PNM parsing (the oracle djpeg writes PNM), and the real JPEG samples of
// the corpus and the forensics-samples package.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/codecs/PicImage.h"
#include "testsupport/ScratchFolder.h"

namespace ImagingTest {

using Bytes = std::vector<uint8_t>;

// Writes bytes into the folder; the full path.
inline std::string writeBytes(const ScratchFolder& folder, const std::string& name, const Bytes& bytes) {
    return folder.write(name, std::string(bytes.begin(), bytes.end()));
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Quotes a path for the shell.
inline std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command; its standard output, and its exit status in `status`.
inline Bytes runCommand(const std::string& command, int* status = nullptr) {
    Bytes out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    const int result = ::pclose(pipe);
    if (status) *status = result;
    return out;
}

inline bool haveProgram(const std::string& name) {
    int status = 0;
    runCommand("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// A binary PNM (P5 grey or P6 colour, maxval 255): rows top to bottom.
struct Pnm {
    int channels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;
};

inline bool parsePnm(const Bytes& data, Pnm& pnm) {
    size_t at = 0;
    auto skipSpace = [&] {
        while (at < data.size()) {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
            } else if (std::isspace(data[at])) {
                ++at;
            } else {
                break;
            }
        }
    };
    auto number = [&](uint32_t& value) {
        skipSpace();
        if (at >= data.size() || !std::isdigit(data[at])) return false;
        value = 0;
        while (at < data.size() && std::isdigit(data[at])) value = value * 10 + uint32_t(data[at++] - '0');
        return true;
    };
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '5' && data[1] != '6')) return false;
    pnm.channels = data[1] == '5' ? 1 : 3;
    at = 2;
    uint32_t maxval = 0;
    if (!number(pnm.width) || !number(pnm.height) || !number(maxval) || maxval != 255) return false;
    ++at;  // the single whitespace before the samples
    const size_t bytes = size_t(pnm.width) * pnm.height * size_t(pnm.channels);
    if (data.size() < at + bytes) return false;
    pnm.pixels.assign(data.begin() + long(at), data.begin() + long(at + bytes));
    return true;
}

// The image's colours top to bottom as red, green, blue triples (the order
// of ImageMagick's rgb: output), palette images through their palette.
inline Bytes rgbTopDown(const PicImage::PicImage& image) {
    Bytes out;
    for (int32_t y = int32_t(image.GetHeight()) - 1; y >= 0; --y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) {
            const PicImage::RGBQuad c = image.GetPixelColorUnchecked(x, y);
            out.insert(out.end(), {c.red, c.green, c.blue});
        }
    return out;
}

// The image's alpha plane top to bottom.
inline Bytes alphaTopDown(const PicImage::PicImage& image) {
    Bytes out;
    for (int32_t y = int32_t(image.GetHeight()) - 1; y >= 0; --y)
        for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) out.push_back(image.AlphaGet(x, y));
    return out;
}

// ImageMagick's 8-bit RGB pixels of a file (first frame); empty on failure.
inline Bytes magickRgb(const std::string& path, const std::string& channel = "rgb") {
    int status = 0;
    Bytes out = runCommand("convert " + quote(path + "[0]") + " -depth 8 " + channel + ":- 2>/dev/null", &status);
    if (status != 0) out.clear();
    return out;
}

// Pillow's 8-bit pixels of a file in one mode ("RGB", or "A" for alpha) through
// Debian's interpreter (package python3-pil); empty on failure.
inline Bytes pillowPixels(const std::string& path, const std::string& mode = "RGB") {
    const std::string script = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                               "im = im.convert('RGBA').getchannel('A') if sys.argv[2] == 'A' else im.convert('RGB')\n"
                               "sys.stdout.buffer.write(im.tobytes())\n";
    int status = 0;
    Bytes out = runCommand("/usr/bin/python3 -c " + quote(script) + " " + quote(path) + " " + mode + " 2>/dev/null", &status);
    if (status != 0) out.clear();
    return out;
}

// The image encoded in one format; empty when the encoder failed (see GetLastError).
inline Bytes encodeToBytes(PicImage::PicImage& image, uint32_t format) {
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!image.EncodeToMemory(buffer, size, format) || !buffer) return {};
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Runs a shell command for a test fixture; true when it exited with 0.
inline bool makeFixture(const std::string& command) {
    int status = 0;
    runCommand(command + " 2>/dev/null", &status);
    return status == 0;
}

// Decodes a file with one format (0: every codec).
inline bool decodePath(PicImage::PicImage& image, const std::string& path, uint32_t format) {
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) return false;
    const bool decoded = image.Decode(stream, format);
    std::fclose(stream);
    return decoded;
}

inline std::string corpusDir() { return std::string(KX_CORPUS_DIR) + "/format-samples"; }
inline const char* forensicsDir() { return "/usr/share/forensics-samples/original-files"; }

// JPEG files of a folder tree (by extension), sorted.
inline std::vector<std::string> jpegFilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (extension == ".jpg" || extension == ".jpeg") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every real JPEG sample present: corpus and forensics-samples.
inline std::vector<std::string> sampleJpegs() {
    std::vector<std::string> files = jpegFilesUnder(corpusDir());
    const std::vector<std::string> more = jpegFilesUnder(forensicsDir());
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

}  // namespace ImagingTest
