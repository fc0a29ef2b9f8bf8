#pragma once
// Whether debug entries reach a log at all: long dumps (a rebuilt volume's
// tree, the layout passes' lists) are formatted only then, since a crafted
// medium can make them as large as it likes.
#include "framework/Log.h"
#include "framework/LogDispatcher.h"

namespace FileSystems {

inline bool debugLogOn() {
    const Log::LogDispatcher* dispatcher = Log::getDispatcher();
    return dispatcher && dispatcher->getMinimumLevel() <= Log::llDebug;
}

}  // namespace FileSystems
