#include "recovery-app/WorkFileDeleter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GatedDeletion.h"
#include "framework/FileSystem.h"
#include "testsupport/ScratchFolder.h"

namespace {

std::vector<std::string> makeFiles(const ScratchFolder& folder, const std::string& stem, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(folder / (stem + std::to_string(i)));
        std::ofstream(paths.back()) << "work";
    }
    return paths;
}

}  // namespace

// The caller only queues: it returns while nothing may be deleted yet, and
// every file is then deleted by the worker, none by the caller.
TEST(WorkFileDeleterTest, DeletesOnTheWorkerAndWaitsForIt) {
    ScratchFolder folder;
    GatedDeletion gate;
    const std::vector<std::string> first = makeFiles(folder, "KX-a", 200);
    const std::vector<std::string> second = makeFiles(folder, "KX-b", 200);
    const std::string kept = folder / "other";
    std::ofstream(kept) << "not queued";
    {
        WorkFileDeleter deleter(std::ref(gate));
        deleter.deleteFiles(first);
        deleter.deleteFiles(second);  // joins the queue of the busy worker
        for (const std::string& path : first) EXPECT_TRUE(Files::isFile(path));
        gate.open();
        deleter.waitUntilDone();
        for (const auto& files : {first, second})
            for (const std::string& path : files) EXPECT_FALSE(Files::isFile(path)) << path;

        // An idle deleter starts again for a later batch.
        const std::vector<std::string> later = makeFiles(folder, "KX-c", 3);
        deleter.deleteFiles(later);
        deleter.waitUntilDone();
        for (const std::string& path : later) EXPECT_FALSE(Files::isFile(path)) << path;
    }
    EXPECT_EQ(gate.threads.size(), 403u);
    for (const std::thread::id& id : gate.threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_TRUE(Files::isFile(kept));
}

// Destruction (the program's exit) waits until the queue is worked off.
TEST(WorkFileDeleterTest, DestructionWaitsForQueuedFiles) {
    ScratchFolder folder;
    GatedDeletion gate;
    const std::vector<std::string> paths = makeFiles(folder, "KX", 50);
    std::thread opener;
    {
        WorkFileDeleter deleter(std::ref(gate));
        deleter.deleteFiles(paths);
        opener = std::thread([&gate] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate.open();
        });
    }
    for (const std::string& path : paths) EXPECT_FALSE(Files::isFile(path)) << path;
    opener.join();
}
