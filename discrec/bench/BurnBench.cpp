// Builds and writes one image of many files to a pseudo-drive (a file as the
// medium) and, in the same run, makes the same image with
// "xorriso -as mkisofs -R -J -o"; prints both times and their ratio.
//
//   discrec_bench [FOLDER] [FILES] [TOTAL_MIB]     (defaults: /tmp, 200, 1024)
//
// The files are made once under FOLDER and removed at the end.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "discrec/FileSystem.h"
#include "discrec/LibburnBackend.h"
#include "discrec/Recorder.h"
#include "discrec/ResultImage.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void dropCaches() {
    ::sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3";
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? argv[1] : "/tmp";
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    const uint64_t totalMiB = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1024;
    const fs::path work = base / ("discrec-bench-" + std::to_string(::getpid()));
    const fs::path input = work / "files";
    fs::create_directories(input);

    // Files of one size, random content (so nothing compresses or dedups).
    const uint64_t each = totalMiB * 1024 * 1024 / count;
    std::vector<char> buffer(1 << 20);
    std::mt19937_64 random(47);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const fs::path path = input / ("File" + std::to_string(1000 + i) + ".jpg");
        std::ofstream out(path, std::ios::binary);
        for (uint64_t left = each; left > 0;) {
            for (size_t k = 0; k < buffer.size(); k += 8) *reinterpret_cast<uint64_t*>(&buffer[k]) = random();
            const uint64_t n = std::min<uint64_t>(left, buffer.size());
            out.write(buffer.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        paths.push_back(path.string());
    }
    std::printf("%d files of %llu bytes under %s\n", count, static_cast<unsigned long long>(each),
                input.c_str());

    const std::string ours = (work / "ours.iso").string();
    const std::string theirs = (work / "xorriso.iso").string();

    dropCaches();
    Clock::time_point start = Clock::now();
    const std::string command = "xorriso -as mkisofs -R -J -quiet -o '" + theirs + "' '" +
                                input.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    const double xorrisoSeconds = seconds(start);
    if (status != 0) std::printf("xorriso failed (%d)\n", status);

    dropCaches();
    start = Clock::now();
    const std::string address = "stdio:" + ours;
    DiscRec::LibburnBackend::instance().setPseudoDrives({address});
    DiscRec::Manager manager(DiscRec::LibburnBackend::instance());
    manager.rescanDevices();
    DiscRec::Device* drive = manager.findDevice(address);
    ResultCode result = drive ? resOK : resNotFound;
    if (drive) {
        DiscRec::FileSystem image;
        result = image.chooseImageDefaults(*drive);
        for (const std::string& path : paths) {
            if (result != resOK) break;
            result = image.addFile(path, fs::path(path).filename().string());
        }
        std::unique_ptr<DiscRec::ResultImage> resultImage;
        if (result == resOK) result = image.createResultImage(resultImage);
        if (result == resOK) result = drive->write(*resultImage, nullptr);
    }
    const double ourSeconds = seconds(start);

    const double mib = static_cast<double>(each) * count / (1024.0 * 1024.0);
    std::printf("xorriso -as mkisofs: %.2f s (%.1f MiB/s), image %llu bytes\n", xorrisoSeconds,
                mib / xorrisoSeconds, static_cast<unsigned long long>(fs::exists(theirs) ? fs::file_size(theirs) : 0));
    std::printf("FileSystem + write:  %.2f s (%.1f MiB/s), image %llu bytes, result %d\n", ourSeconds,
                mib / ourSeconds, static_cast<unsigned long long>(fs::exists(ours) ? fs::file_size(ours) : 0),
                static_cast<int>(result));
    std::printf("speed relative to xorriso: %.2fx\n", xorrisoSeconds / ourSeconds);
    fs::remove_all(work);
    return result == resOK ? 0 : 1;
}
