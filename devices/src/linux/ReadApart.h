#pragma once
// Reads of a medium made in a child process of their own. A read that waits
// for a card that does not answer waits in the kernel, where no signal ends
// it, and it holds its process until it has ended: even the page it was to
// fill stays locked, and the process's last close of the device waits for it
// at exit. Made in a child, such a read holds only the child, and the program
// can end at once; the child is removed by the system once its read has ended.
// Any thread. (Builds with ThreadSanitizer, which cannot follow a fork beside
// other threads, read in the calling process.)
#include <functional>
#include <optional>
#include <string>

namespace Devices::Linux {

// Runs `work` in a forked child and returns the bytes it returned, once the
// child has ended; nothing when the child could not be made or did not end
// normally. The calling thread waits for the child (in a wait a signal ends).
// `work` runs in a copy of the process with one thread: it may open and read
// files and allocate memory, and must not use locks other threads could hold,
// the toolkit, or the log.
std::optional<std::string> readApart(const std::function<std::string()>& work);

}  // namespace Devices::Linux
