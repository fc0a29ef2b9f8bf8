// Time the user-interface thread spends discarding the finds of a scan: the
// items deleted one by one, each with its work file, against clear(), which
// hands the work files to its worker. A timing program run by hand:
//     recovery_discard_bench [finds] [work-file KiB] [folder]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanThreadEvents.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// `count` completed finds, each with a work file of `bytes` bytes.
void fill(KXApp::ScanResult& model, const std::string& folder, int count, uint64_t bytes, int round) {
    const std::vector<char> data(bytes, 'x');
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "KX%08X%08X", unsigned(round), unsigned(i));
        const std::string key = folder + "/" + name;
        KXApp::ScanThreadEventFileRecoverableContent found("", bytes, key, ftJFIFJPEG);
        model.dispatchEvent(found);
        auto file = std::make_unique<Files::File>(key);
        if (!file->create(false) || file->write(data.data(), uint32_t(data.size())) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", key.c_str());
            std::exit(1);
        }
        auto info = std::make_unique<FileInfo>();
        info->setFileType(ftJFIFJPEG);
        KXApp::ScanThreadEventFileRecoveryCompleted completed(std::move(file), std::move(info), key);
        model.dispatchEvent(completed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const uint64_t bytes = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 3072) * 1024;
    const std::string folder = argc > 3 ? argv[3] : "/tmp/kx-discard-bench";
    Files::createDirectories(folder);
    KXApp::ScanResult model(64, 160, 120, 64, 800, 600, "/nonexistent");

    fill(model, folder, count, bytes, 1);
    Clock::time_point start = Clock::now();
    while (ScanResultItem* item = model.getItem(0)) item->deleteWorkFile();
    std::printf("one by one with the files: %8.1f ms on the calling thread\n", millisecondsSince(start));

    fill(model, folder, count, bytes, 2);
    start = Clock::now();
    model.clear();
    std::printf("clear:                      %8.1f ms on the calling thread", millisecondsSince(start));
    model.waitForWorkFileDeletion();
    std::printf(", %8.1f ms until the files are gone\n", millisecondsSince(start));
    Files::removeDirectory(folder);
    return 0;
}
