#pragma once
// kxscan's commands over an opened image. Both print one JSON line to `out` and
// answer the process exit code: 0 success, 1 a usage or set-up error, 2 a pass
// (or read) that did not end with resOK (also one cancelled by SIGINT or
// SIGTERM, or one whose summary could not be written), 3 a pass that ended but
// left finds not saved whole (named on stderr; those whose data is all there are
// kept as "name.partial.ext"), folders not read whole or a FAT not used.
#include <cstdio>

#include "Options.h"

namespace KxScan {

class ImageSource;

// Reads the whole image through its block reader in 1 MiB requests.
int runRead(ImageSource& image, std::FILE* out);
// Scans the image with the recovery engine, writing finds to the chosen sink.
int runScan(const Options& options, ImageSource& image, std::FILE* out);

}  // namespace KxScan
