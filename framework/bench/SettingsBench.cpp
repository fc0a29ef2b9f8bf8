// Loading and saving a settings store with many values, as at start-up and
// shutdown: the time should grow in proportion to the number of values.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/ConfigNode.h"
#include "framework/StoreWindowsRegistry.h"

namespace {

const char* const kKey = "HKCU\\Software\\Maker\\SettingsBench";

// A private configuration folder for the run.
class BenchFolder {
public:
    BenchFolder() {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/kx-settings-bench-XXXXXX";
        m_path = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", m_path.c_str(), 1);
    }
    ~BenchFolder() { std::filesystem::remove_all(m_path); }

private:
    std::string m_path;
};

// All values go into one node, so the cost of finding a name among many siblings shows up in the
// timing. Value 7 is named "Value7" and holds 7.
void fill(ConfigNode& root, int64_t values) {
    ConfigNode& flat = root.getNode("Flat");
    for (int64_t i = 0; i < values; ++i) flat.getValue("Value" + std::to_string(i)).setInt(static_cast<int32_t>(i));
}

void BM_FillTree(benchmark::State& state) {
    for (auto _ : state) {
        ConfigNode root;
        fill(root, state.range(0));
        benchmark::DoNotOptimize(root.getChildCount());
    }
    // Items are passes times values: if the time grows in proportion, items per second stay about
    // level from 1000 to 100000 values.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillTree)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadStore(benchmark::State& state) {
    // Declared first, so that XDG_CONFIG_HOME names the temporary folder before the store is saved
    // and the folder is removed only after the last load.
    BenchFolder folder;
    ConfigNode root;
    fill(root, state.range(0));
    // Saved once ahead of the loop, so only loading is timed.
    Configuration::StoreWindowsRegistry(kKey).save(root);
    for (auto _ : state) {
        auto loaded = Configuration::StoreWindowsRegistry(kKey).load();
        if (!loaded) state.SkipWithError("the store did not load");
        benchmark::DoNotOptimize(loaded.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadStore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
