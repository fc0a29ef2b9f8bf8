#pragma once
// Reads of a medium that may not answer: a failing card in a reader, or a
// loop device over such a file, can keep a read waiting for minutes, in the
// kernel, where no signal ends it. Such reads run on a thread of their own;
// the caller waits for them only up to a time limit. A read still waiting then
// is left to end on its own, and its disk counts as not answering until it
// has: no other read of that disk (or of its partitions) is started meanwhile.
// Any thread.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace Devices::Linux {

// How long one read of a probe of a medium is waited for.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{600};
// A probe whose disk goes on completing reads is waited for at most this many
// limits in all.
inline constexpr int kSlowProbeWindows = 50;

// Runs `read` on a thread of its own and waits up to `limit` for it, and
// while the node's disk completes a request within each further `limit`
// (a slow card answering every read of a long probe), up to
// kSlowProbeWindows limits in all. False when it did not end in time, or
// when a read of the node's disk from before is still waiting (`read` is
// then not run at all). `read` must own what it
// uses: it may run on after the call returned.
bool runWithTimeLimit(const std::string& node, std::function<void()> read,
                      std::chrono::milliseconds limit = kProbeTimeLimit);

// While one lives on a thread, the waits of runWithTimeLimit made there past
// their first limit, for slow cards, share `total` in all: a device list is
// made on a program's window thread, and another program's card answering
// each read slowly, with errors, must not hold the window for the windows of
// every probe. A probe still reading once it is spent counts as not
// answering until it has ended, and is read again at a later refresh.
class SlowProbeBudget {
public:
    explicit SlowProbeBudget(std::chrono::milliseconds total);
    ~SlowProbeBudget();
    SlowProbeBudget(const SlowProbeBudget&) = delete;
    SlowProbeBudget& operator=(const SlowProbeBudget&) = delete;

private:
    std::optional<std::chrono::steady_clock::time_point> m_outer;
};

// Whether a read of the node's disk is waiting past its time limit now.
bool isNotAnswering(const std::string& node);

// The name of the whole disk the node belongs to ("loop3" for /dev/loop3p1),
// through sysfs; the node itself when it names no block device.
std::string diskOfNode(const std::string& node);

}  // namespace Devices::Linux
