// Sizing throughput of the MP3 and AAC parsers (end offset only, through a
// stream data view over the file, as identification reads) beside
// `ffprobe -count_packets` on the same files. Built, never run by the tests.
//
//     fileinf_bench_audio [folder]
//
// Makes its files in the folder (default /tmp/kx-audio-bench) with ffmpeg
// -stream_loop when they are missing: MP3 at 128 kbit/s (CBR), LAME VBR, and
// AAC in ADTS, each of 200 MB or more. Everything runs on one core (the
// process and ffprobe, which inherits the affinity); each file is read once
// before timing so that the page cache is warm; the best of three runs counts.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioTools.h"
#include "fileinf/AACParser.h"
#include "fileinf/MP3Parser.h"
#include "fileinf/RandomAccessStreamDataView.h"
#include "framework/File.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using AudioTest::runTool;

constexpr uint64_t targetSize = 200ull << 20;

bool ffmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runTool("ffmpeg", all) == 0;
}

// A looped copy of `source` of at least 200 MB.
bool makeLooped(const fs::path& source, const fs::path& target, const std::string& format) {
    if (fs::exists(target) && fs::file_size(target) >= targetSize) return true;
    const uint64_t loops = targetSize / fs::file_size(source) + 1;
    return ffmpeg({"-stream_loop", std::to_string(loops), "-i", source.string(), "-c", "copy", "-f", format,
                   target.string()});
}

bool makeFiles(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path wav = folder / "source.wav", mp3 = folder / "source-cbr.mp3", vbr = folder / "source-vbr.mp3",
                   aac = folder / "source.aac";
    const std::vector<std::string> sine = {"-f", "lavfi", "-i", "sine=frequency=440:duration=120", "-ac", "2"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = sine;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    return (fs::exists(mp3) || ffmpeg(with({"-b:a", "128k", mp3.string()}))) &&
           (fs::exists(wav) || ffmpeg(with({wav.string()}))) &&
           (fs::exists(vbr) || runTool("lame", {"--quiet", "-V", "2", wav.string(), vbr.string()}) == 0) &&
           (fs::exists(aac) || ffmpeg(with({"-c:a", "aac", "-b:a", "128k", "-f", "adts", aac.string()}))) &&
           makeLooped(mp3, folder / "cbr.mp3", "mp3") && makeLooped(vbr, folder / "vbr.mp3", "mp3") &&
           makeLooped(aac, folder / "stream.aac", "adts");
}

void warmCache(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    }
}

struct Run {
    double seconds = 1e30;
    uint64_t end = 0;
    uint32_t frames = 0;
};

template <class P>
Run timeParser(const fs::path& path) {
    Run best;
    for (int i = 0; i < 3; ++i) {
        Files::File file(path.string());
        if (!file.open(false)) return best;
        Utils::RandomAccessStreamDataView view(file);
        const auto start = Clock::now();
        P parser(&view);
        parser.parse(FileInf::Parser::pfEndOffset);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (seconds < best.seconds) best = {seconds, parser.getEndOffset(), parser.getFrameCount()};
    }
    return best;
}

// Timed through the shell (a millisecond or so): the process runner waits a
// settle time after each child, which would count against ffprobe.
Run timeFfprobe(const fs::path& path) {
    const std::string arguments =
        "-v error -threads 1 -count_packets -select_streams a:0 -show_entries stream=nb_read_packets -of csv=p=0";
    std::string out;
    std::vector<std::string> split = {"-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                                      "stream=nb_read_packets", "-of", "csv=p=0", path.string()};
    runTool("ffprobe", split, &out);
    Run best;
    best.frames = uint32_t(std::strtoul(out.c_str(), nullptr, 10));
    const std::string command = "ffprobe " + arguments + " '" + path.string() + "' > /dev/null";
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) return best;
        best.seconds = std::min(best.seconds, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? argv[1] : "/tmp/kx-audio-bench";
    if (!AudioTest::missingTools({"ffmpeg", "ffprobe", "lame"}).empty()) {
        std::fprintf(stderr, "needs ffmpeg, ffprobe and lame\n");
        return 1;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    if (!makeFiles(folder)) {
        std::fprintf(stderr, "could not make the files in %s\n", folder.c_str());
        return 1;
    }
    std::printf("%-12s %9s %10s %9s %10s %9s %10s %7s\n", "file", "MB", "frames", "s", "MB/s", "ffprobe s",
                "MB/s", "ratio");
    for (const char* name : {"cbr.mp3", "vbr.mp3", "stream.aac"}) {
        const fs::path path = folder / name;
        warmCache(path);
        const double mb = double(fs::file_size(path)) / 1e6;
        const bool isAac = path.extension() == ".aac";
        const Run own = isAac ? timeParser<FileInf::AACParser>(path) : timeParser<FileInf::MP3Parser>(path);
        const Run probe = timeFfprobe(path);
        std::printf("%-12s %9.1f %10u %9.3f %10.1f %9.3f %10.1f %7.1f%s\n", name, mb, own.frames, own.seconds,
                    mb / own.seconds, probe.seconds, mb / probe.seconds, probe.seconds / own.seconds,
                    own.end == fs::file_size(path) ? "" : "  (end differs from the size)");
        std::printf("%-12s %9s %10u (ffprobe packets)\n", "", "", probe.frames);
    }
    return 0;
}
