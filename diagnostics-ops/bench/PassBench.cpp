// Throughput of the pattern passes beside fio and dd on the same device, as
// ratios, then whole runs of the sequential write pass beside whole runs of
// fio. Hand-run only (it writes to the device):
//
//   diagnostics_ops_bench [PATH] [UNIT_KIB] [ROUNDS] [PASS]
//
// PATH is a block device or image file to overwrite (default: a fresh 256 MiB
// image file in /tmp, put behind a loop device when running as root); UNIT_KIB
// is the transfer size (default 64); PASS, a kind name ("BenchmarkRandomRead"),
// runs that pass alone, ROUNDS times, with no whole runs. Every transfer is unbuffered (direct=1);
// writes are flushed after each transfer (fdatasync=1 for fio, oflag=dsync for dd).
//
// Whole runs: the sequential write pass over the whole device as the program
// runs it (operation manager, worker, hand-shakes answered on a 20 ms tick, the
// pass's pauses) and `fio --direct=1 --fdatasync=1` writing the same bytes in
// the same units, each timed from start to end by the wall clock, alternated
// ROUNDS times (default 3) so that both meet the same state of the device. Both
// promise the same: every write is on the medium before the next one starts.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>

#include "OperationFactory.h"
#include "TestDevices.h"
#include "diagnosticsops/OperationManager.h"
#include "diagnosticsops/RandomPermutation.h"
#include "framework/TimeUtils.h"
#include "platform/CrtRandom.h"
#include "platform/DirectDevice.h"
#include "testsupport/ShellCommand.h"

namespace {

using ShellCommand::quote;

double passRate(int32_t kind, QZMDevice& device, uint32_t unitBytes) {
    auto operation = makePatternOperation(kind, device.getIdentifier());
    operation->setBlocksPerOperation(unitBytes / device.getBlockSize());
    operation->setMaxMB(static_cast<int32_t>(device.getBlockCount() * device.getBlockSize() >> 20));
    if (operation->initialize(device) != resOK) return 0;
    Platform::DirectDevice handle;
    if (handle.open(device.getDevicePath(), Operation::isWriteKind(kind), false) != 0) return 0;
    OperationStatus status = operation->getStatus();
    status.state = osRunning;
    operation->setStatus(status);
    while (operation->step(handle)) {
    }
    operation->finalize();
    status = operation->getStatus();
    if (status.result != resOK || status.elapsed == 0) return 0;
    return static_cast<double>(status.ioByteCount) / static_cast<double>(status.elapsed);  // bytes/us = MB/s
}

double fioRate(const std::string& path, const char* rw, uint32_t unitBytes, uint64_t bytes, bool writes) {
    const std::string command = "fio --name=pass --filename=" + quote(path) + " --rw=" + rw + " --bs=" +
                                std::to_string(unitBytes) + " --size=" + std::to_string(bytes) +
                                " --direct=1 --ioengine=psync --randrepeat=0 --norandommap" +
                                (writes ? " --fdatasync=1" : "") +
                                " --output-format=terse --terse-version=3 2>/dev/null";
    const ShellCommand::Result r = ShellCommand::run(command);
    if (r.exitCode != 0) return 0;
    // Terse v3: field 7 is read bandwidth (KiB/s), field 48 write bandwidth.
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = r.output.find(';', start)) != std::string::npos; start = at + 1)
        fields.push_back(r.output.substr(start, at - start));
    const size_t index = writes ? 47 : 6;
    if (fields.size() <= index) return 0;
    return std::atof(fields[index].c_str()) * 1024.0 / 1e6;
}

double ddRate(const std::string& path, uint32_t unitBytes, uint64_t bytes, bool writes) {
    const std::string count = std::to_string(bytes / unitBytes);
    const std::string command =
        writes ? "dd if=/dev/zero of=" + quote(path) + " bs=" + std::to_string(unitBytes) + " count=" + count +
                     " oflag=direct,dsync conv=notrunc 2>&1 >/dev/null | tail -1"
               : "dd if=" + quote(path) + " of=/dev/null bs=" + std::to_string(unitBytes) + " count=" + count +
                     " iflag=direct 2>&1 >/dev/null | tail -1";
    const ShellCommand::Result r = ShellCommand::run(command);
    // "... copied, 1.234 s, 217 MB/s": bytes / seconds.
    const size_t comma = r.output.rfind(", ", r.output.rfind(" s,"));
    if (comma == std::string::npos) return 0;
    const double seconds = std::atof(r.output.c_str() + comma + 2);
    return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Wall time of a sequential write pass over `bytes` run as the program runs it;
// a negative value when the pass did not complete.
double passWholeRun(QZMDeviceFinder& finder, const std::string& id, uint32_t unitBytes, uint64_t bytes) {
    auto operation = makePatternOperation(okBenchmarkSequentialWrite, id);
    operation->setBlocksPerOperation(unitBytes / 512);
    operation->setMaxMB(static_cast<int32_t>(bytes >> 20));
    Operation* pass = operation.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(operation));
    const auto start = std::chrono::steady_clock::now();
    manager.start();
    while (manager.hasWorker()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        manager.update();
    }
    const double seconds = secondsSince(start);
    const OperationStatus status = pass->getStatus();
    return status.state == osCompleted && status.ioByteCount == bytes ? seconds : -1;
}

// The pass's own figure (bytes over its timed transfers) when it runs as the
// program runs it: through the manager's worker, hand-shakes answered on a
// 20 ms tick. 0 when it did not complete.
double passRunRate(int32_t kind, QZMDeviceFinder& finder, const std::string& id, uint32_t unitBytes, uint64_t bytes) {
    auto operation = makePatternOperation(kind, id);
    operation->setBlocksPerOperation(unitBytes / 512);
    operation->setMaxMB(static_cast<int32_t>(bytes >> 20));
    Operation* pass = operation.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(operation));
    manager.start();
    while (manager.hasWorker()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        manager.update();
    }
    const OperationStatus status = pass->getStatus();
    if (status.state != osCompleted || status.elapsed == 0) return 0;
    return static_cast<double>(status.ioByteCount) / static_cast<double>(status.elapsed);
}

// Where a random read pass's time goes, without the machine's load in the
// way: in turns of 256 transfers over the same device, raw reads in the pass's
// stride order, raw reads in a uniformly random order (as fio's), and the
// pass's own steps. Rates in MB/s over each kind's summed time.
void compareRandomReadOrders(const std::string& path, QZMDevice& device, uint32_t unitBytes, uint64_t bytes) {
    const uint64_t units = bytes / unitBytes;
    auto pass = makePatternOperation(okBenchmarkRandomRead, device.getIdentifier());
    pass->setBlocksPerOperation(unitBytes / device.getBlockSize());
    pass->setMaxMB(static_cast<int32_t>(bytes >> 20));
    if (pass->initialize(device) != resOK) return;
    // The pass seeded the generator with the millisecond and drew its stride:
    // the same seed draws the same stride (unless the millisecond turned).
    Platform::crtSrand(static_cast<uint32_t>(Utils::nowMicroseconds() / 1000u));
    RandomPermutation permutation;
    permutation.reset(units);
    std::vector<uint64_t> passOrder(units);
    for (uint64_t& unit : passOrder) unit = permutation.next();
    std::vector<uint64_t> uniform(units);
    std::iota(uniform.begin(), uniform.end(), 0);
    std::shuffle(uniform.begin(), uniform.end(), std::mt19937_64(12345));

    Platform::DirectDevice raw;
    if (raw.open(path, false, false) != 0) return;
    OperationStatus status = pass->getStatus();
    status.state = osRunning;
    pass->setStatus(status);
    void* buffer = std::aligned_alloc(4096, unitBytes);
    Platform::DirectDevice handle;
    if (handle.open(path, false, false) != 0) {
        std::free(buffer);
        return;
    }
    using Clock = std::chrono::steady_clock;
    double passOrderSeconds = 0, uniformSeconds = 0, stepSeconds = 0;
    uint64_t stepBytes = 0;
    constexpr uint64_t kTurn = 256;
    bool stepping = true;
    for (uint64_t at = 0; at < units; at += kTurn) {
        const uint64_t end = std::min(units, at + kTurn);
        for (const std::vector<uint64_t>* order : {&passOrder, &uniform}) {
            const auto start = Clock::now();
            // Half a cycle ahead of the pass: the same stride over other units
            // than the pass reads next, which the processor's cache still holds.
            for (uint64_t i = at; i < end; ++i) {
                uint32_t done = 0;
                raw.readAt(buffer, unitBytes, (*order)[(i + units / 2) % units] * unitBytes, done);
            }
            (order == &passOrder ? passOrderSeconds : uniformSeconds) += secondsSince(start);
        }
        const auto start = Clock::now();
        while (stepping && pass->getStatus().ioByteCount < end * unitBytes) stepping = pass->step(handle);
        stepSeconds += secondsSince(start);
        stepBytes = pass->getStatus().ioByteCount;
    }
    pass->finalize();
    std::free(buffer);
    const double mb = static_cast<double>(units * unitBytes) / 1e6;
    std::printf("\nin turns of %llu transfers of %u KiB (stride %llu of %llu units):\n",
                static_cast<unsigned long long>(kTurn), unitBytes / 1024,
                static_cast<unsigned long long>(permutation.getStep() % permutation.getModulus()),
                static_cast<unsigned long long>(units));
    std::printf("%-40s %10.1f MB/s\n", "reads in the pass's order", mb / passOrderSeconds);
    std::printf("%-40s %10.1f MB/s\n", "reads in a uniformly random order", mb / uniformSeconds);
    std::printf("%-40s %10.1f MB/s (its own figure %.1f)\n", "the pass's steps", stepBytes / 1e6 / stepSeconds,
                static_cast<double>(pass->getStatus().ioByteCount) / static_cast<double>(pass->getStatus().elapsed));
}

double fioWholeRun(const std::string& path, uint32_t unitBytes, uint64_t bytes) {
    const std::string command = "fio --name=whole --filename=" + quote(path) + " --rw=write --bs=" +
                                std::to_string(unitBytes) + " --size=" + std::to_string(bytes) +
                                " --direct=1 --fdatasync=1 --ioengine=psync >/dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int exitCode = ShellCommand::run(command).exitCode;
    const double seconds = secondsSince(start);
    return exitCode == 0 ? seconds : -1;
}

void compareWholeRuns(const std::string& path, uint64_t bytes, uint32_t unitBytes, int rounds) {
    TestFinder finder;
    finder.add(std::make_unique<TestDevice>("PD:whole", Devices::dcPhysical, path, 512, bytes / 512));
    // The program's own pauses count in a whole run.
    OperationPatternIO::setSettleMilliseconds(100);
    std::printf("\nwhole runs, sequential write of %llu MiB in %u KiB units\n",
                static_cast<unsigned long long>(bytes >> 20), unitBytes / 1024);
    std::printf("%-8s %12s %12s %8s\n", "round", "pass s", "fio s", "ratio");
    double passTotal = 0, fioTotal = 0;
    for (int round = 1; round <= rounds; ++round) {
        const double pass = passWholeRun(finder, "PD:whole", unitBytes, bytes);
        const double fio = fioWholeRun(path, unitBytes, bytes);
        if (pass <= 0 || fio <= 0) {
            std::printf("%-8d %12s\n", round, pass <= 0 ? "pass failed" : "fio failed");
            return;
        }
        passTotal += pass;
        fioTotal += fio;
        std::printf("%-8d %12.2f %12.2f %8.2f\n", round, pass, fio, fio / pass);
    }
    // Speed relative to fio: fio's time over the pass's time.
    std::printf("%-8s %12.2f %12.2f %8.2f\n", "total", passTotal, fioTotal, fioTotal / passTotal);
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "";
    const uint32_t unitBytes = (argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 64) * 1024;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const std::string only = argc > 4 ? argv[4] : "";
    std::unique_ptr<LoopDevice> loop;
    std::string image;
    if (path.empty()) {
        image = "/tmp/qzm-pass-bench.img";
        ShellCommand::run("rm -f " + quote(image) + "; dd if=/dev/zero of=" + quote(image) +
                          " bs=1M count=256 status=none");
        path = image;
        if (LoopDevice::available()) {
            loop = std::make_unique<LoopDevice>(image, 512);
            if (loop->ok()) path = loop->node();
        }
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "cannot reach %s\n", path.c_str());
        return 1;
    }
    uint64_t bytes = static_cast<uint64_t>(info.st_size);
    if (S_ISBLK(info.st_mode)) {
        const ShellCommand::Result r = ShellCommand::run("blockdev --getsize64 " + quote(path));
        bytes = std::strtoull(r.output.c_str(), nullptr, 10);
    }
    bytes = bytes / unitBytes * unitBytes;
    TestDevice device("PD:bench", Devices::dcPhysical, path, 512, bytes / 512);
    OperationPatternIO::setSettleMilliseconds(0);
    const bool haveFio = ShellCommand::haveTool("fio");
    std::printf("%s, %llu MiB, unit %u KiB\n", path.c_str(), static_cast<unsigned long long>(bytes >> 20),
                unitBytes / 1024);
    std::printf("%-26s %10s %10s %8s %10s %8s\n", "pass", "MB/s", "fio MB/s", "ratio", "dd MB/s", "ratio");
    struct Pass { int32_t kind; const char* fioPattern; bool sequential; };
    const Pass passes[] = {
        {okBenchmarkSequentialRead, "read", true},   {okBenchmarkRandomRead, "randread", false},
        {okBenchmarkButterflyRead, "randread", false}, {okBenchmarkSequentialWrite, "write", true},
        {okBenchmarkRandomWrite, "randwrite", false}, {okBenchmarkButterflyWrite, "randwrite", false},
    };
    for (const Pass& pass : passes) {
        if (!only.empty() && Operation::getKindName(pass.kind) != only) continue;
        for (int round = 1; round <= (only.empty() ? 1 : rounds); ++round) {
            const bool writes = Operation::isWriteKind(pass.kind);
            if (!only.empty()) {
                // Alone: the pass run by the worker as in the program, then fio.
                TestFinder finder;
                finder.add(std::make_unique<TestDevice>("PD:run", Devices::dcPhysical, path, 512, bytes / 512));
                const double run = passRunRate(pass.kind, finder, "PD:run", unitBytes, bytes);
                const double fio = haveFio ? fioRate(path, pass.fioPattern, unitBytes, bytes, writes) : 0;
                std::printf("%-26s %10.1f %10.1f %8.2f   (run by the worker)\n", Operation::getKindName(pass.kind).c_str(),
                            run, fio, fio > 0 ? run / fio : 0.0);
            }
            const double ours = passRate(pass.kind, device, unitBytes);
            const double fio = haveFio ? fioRate(path, pass.fioPattern, unitBytes, bytes, writes) : 0;
            const double dd = pass.sequential ? ddRate(path, unitBytes, bytes, writes) : 0;
            std::printf("%-26s %10.1f %10.1f %8.2f %10.1f %8.2f\n", Operation::getKindName(pass.kind).c_str(), ours, fio,
                        fio > 0 ? ours / fio : 0.0, dd, dd > 0 ? ours / dd : 0.0);
        }
    }
    if (only == "BenchmarkRandomRead") compareRandomReadOrders(path, device, unitBytes, bytes);
    if (haveFio && only.empty()) compareWholeRuns(path, bytes, unitBytes, rounds);
    loop.reset();
    if (!image.empty()) std::filesystem::remove(image);
    return 0;
}
