#include "AnswerLimit.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "devices/WaitingReads.h"
#include "framework/LogEntry.h"

namespace Devices::Linux {

namespace {

// Disks with a read waiting past its limit. Never destroyed: a waiting read
// may end after the program's statics are gone.
struct Waiting {
    std::mutex lock;
    std::multiset<std::string> disks;
};

Waiting& waiting() {
    static Waiting* state = new Waiting;
    return *state;
}

// The end of the slow-probe budget of this thread, while one lives.
thread_local std::optional<std::chrono::steady_clock::time_point> t_slowProbeEnd;

struct Run {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool late = false;
};

}  // namespace

std::string diskOfNode(const std::string& node) {
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return node;
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)), error);
    if (error) return node;
    if (std::filesystem::exists(device / "partition", error)) return device.parent_path().filename().string();
    return device.filename().string();
}

namespace {

// Requests the disk has completed so far (reads and writes, from its
// statistics); -1 when it keeps none (an image file).
long long completedRequests(const std::string& disk) {
    std::ifstream in("/sys/block/" + disk + "/stat");
    long long reads = 0, skip = 0, writes = 0;
    if (!(in >> reads >> skip >> skip >> skip >> writes)) return -1;
    return reads + writes;
}

bool isWaiting(const std::string& disk) {
    Waiting& state = waiting();
    std::lock_guard guard(state.lock);
    return state.disks.count(disk) != 0;
}

}  // namespace

SlowProbeBudget::SlowProbeBudget(std::chrono::milliseconds total) : m_outer(t_slowProbeEnd) {
    const auto end = std::chrono::steady_clock::now() + total;
    // A budget within another spends no more than the outer one has left.
    t_slowProbeEnd = m_outer ? std::min(*m_outer, end) : end;
}

SlowProbeBudget::~SlowProbeBudget() { t_slowProbeEnd = m_outer; }

bool isNotAnswering(const std::string& node) { return isWaiting(diskOfNode(node)); }

bool runWithTimeLimit(const std::string& node, std::function<void()> read, std::chrono::milliseconds limit) {
    const std::string disk = diskOfNode(node);
    if (isWaiting(disk)) {
        KX_LOG(Log::llWarning) << node << " is not read: an earlier read of " << disk << " has not ended";
        return false;
    }
    auto run = std::make_shared<Run>();
    std::thread([run, disk, read = std::move(read)] {
        read();
        std::lock_guard guard(run->lock);
        run->done = true;
        if (run->late) {
            Waiting& state = waiting();
            std::lock_guard waitingGuard(state.lock);
            // (Nothing is logged here: the program may be ending.)
            state.disks.erase(state.disks.find(disk));
        }
        run->ended.notify_all();
    }).detach();
    // The limit is for one read: a slow card whose reads each answer within
    // it (a probe makes many) is waited for as long as they go on, up to
    // kSlowProbeWindows limits.
    std::unique_lock guard(run->lock);
    long long completed = completedRequests(disk);
    for (int window = 0;; ++window) {
        if (run->ended.wait_for(guard, limit, [&] { return run->done; })) return true;
        const long long now = completedRequests(disk);
        if (completed < 0 || now <= completed || window + 1 >= kSlowProbeWindows) break;
        if (t_slowProbeEnd && std::chrono::steady_clock::now() >= *t_slowProbeEnd) break;
        completed = now;
    }
    run->late = true;
    Waiting& state = waiting();
    std::lock_guard waitingGuard(state.lock);
    state.disks.insert(disk);
    KX_LOG(Log::llWarning) << node << " did not answer within " << limit.count() << " ms: " << disk
                           << " is not read again until that read ends";
    return false;
}

}  // namespace Devices::Linux

namespace Devices {

bool readsStillWaiting() {
    Linux::Waiting& state = Linux::waiting();
    std::lock_guard guard(state.lock);
    return !state.disks.empty();
}

}  // namespace Devices
