// Time the user-interface thread spends naming the finds of a file-system
// pass when a card gives many files one name (DCIM/1xxCANON/IMG_0001.JPG over
// many folders, or a hostile card of one name throughout): each find needs a
// free output name. A timing program run by hand:
//     recovery_naming_bench [finds per round] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanThreadEvents.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    KXApp::ScanResult model(64, 160, 120, 64, 800, 600, "/nonexistent");
    for (int round = 1; round <= rounds; ++round) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < count; ++i) {
            char key[48];
            std::snprintf(key, sizeof key, "/nonexistent/KX%08X%08X", unsigned(round), unsigned(i));
            KXApp::ScanThreadEventFileRecoverableFileSystem found("IMG_0001.JPG", 1000, key, "FAT32", "DCIM/", true);
            model.dispatchEvent(found);
        }
        const double ms = millisecondsSince(start);
        std::printf("%d finds named alike: %9.1f ms, %6.2f us a find; last name %s\n", count, ms, ms * 1000 / count,
                    model.getItem(model.getItemCount() - 1)->getOutputName().c_str());
        model.clear();
        model.waitForWorkFileDeletion();
    }
    return 0;
}
