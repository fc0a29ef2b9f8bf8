// kxscan: scans one image file with the recovery engine (or reads it through the
// block reader alone, as the ceiling) and prints one JSON line of figures.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "ImageSource.h"
#include "Interrupts.h"
#include "Options.h"

int main(int argc, char** argv) {
    KxScan::Options options;
    std::string error;
    if (!KxScan::parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "kxscan: %s\n%s", error.c_str(), KxScan::usage());
        return 1;
    }
    // A logout may come while the medium is opened and the output folder
    // judged: the scan then ends cancelled at once, nothing written.
    if (options.command != "read") KxScan::recordInterruptsFromNow();
    KxScan::ImageSource image;
    if (image.open(options, error) != resOK) {
        std::fprintf(stderr, "kxscan: %s\n", error.c_str());
        return 1;
    }
    return options.command == "read" ? KxScan::runRead(image, stdout) : KxScan::runScan(options, image, stdout);
}
