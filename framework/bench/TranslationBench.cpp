// Cost of translation lookups: a literal string, a string with variables and a
// nested reference, and a string with a Lua snippet. Built, not run by the tests.
#include <benchmark/benchmark.h>

#include "framework/TranslationManager.h"

namespace {

Translation::TranslationManager& manager() {
    static Translation::TranslationManager* instance = [] {
        auto* m = new Translation::TranslationManager();
        Translation::TranslationInfo info;
        info.isoLanguageID = "en";
        info.englishLanguageName = info.localLanguageName = "English";
        m->addTranslation(info);
        Translation::Translation* en = m->findTranslation("en");
        en->setString("Literal", "Scanning the device");
        en->setString("Unit", "files");
        en->setString("Composed", "Found $(Count) $[Unit] on $(Device)");
        en->setString("Snippet", "${return Vars.Count * 2}");
        m->selectEnglish();
        return m;
    }();
    return *instance;
}

void lookUp(benchmark::State& state, const char* id) {
    Translation::Variables variables;
    Translation::setVariableValue(variables, "Count", 1234);
    Translation::setVariable("Device", variables, "Card reader");
    for (auto _ : state) benchmark::DoNotOptimize(manager().getString(id, variables).size());
}

void BM_Literal(benchmark::State& state) { lookUp(state, "Literal"); }
void BM_Composed(benchmark::State& state) { lookUp(state, "Composed"); }
void BM_Snippet(benchmark::State& state) { lookUp(state, "Snippet"); }

}  // namespace

BENCHMARK(BM_Literal);
BENCHMARK(BM_Composed);
BENCHMARK(BM_Snippet);
BENCHMARK_MAIN();
