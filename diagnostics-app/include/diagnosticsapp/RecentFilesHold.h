#pragma once
// The desktop's list of recently used files (GTK's recently-used.xbel in the
// user's data folder) is written by the toolkit itself: the print dialog adds
// the file printed to, the file chooser the file chosen, each a moment later
// from the main loop. Once held, every such write asks `mayWrite` (with the
// list's path) first: a write refused is left out and logged, and what it
// would have written stays in memory for the next write allowed. Without
// GTK's recent-files type loaded nothing is held (false). UI thread only.
#include <functional>
#include <string>

bool holdRecentFiles(std::function<bool(const std::string& path)> mayWrite);
