#pragma once
// All translations of one program run: loads the ".lng" files of one folder,
// keeps one language selected and turns a string ID plus a variable set into
// display text. It owns the Lua state in which the ${code} snippets of strings
// run, loads the folder's "functions.lua" into it and offers scripts the function
// expand(id), the text of another string with the variables of the snippet that
// calls it.
//
// For translators it can record which variables the program passes with each
// string ("lng.def") and sample sets of their values ("lng.smp").
//
// Texts are returned by reference: literal strings as stored, composed texts
// (concatenations, snippet results, marker texts) from a ring of 512 that is
// reused in turn. Copy a result at once.
//
// The manager has no lock: every call, lookups included, must come from one
// thread at a time (the programs use the user-interface thread).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/LUACallback.h"
#include "framework/LUAVM.h"
#include "framework/Translation.h"
#include "framework/TranslationEventHandler.h"
#include "framework/TranslationVariables.h"

namespace Utils {
class RandomAccessStream;
}

namespace Translation {

class ResultRing;

struct StringDefinition {
    std::string id;
    std::set<std::string> variables;  // names passed with the string
};

class TranslationManager : public LUA::LUACallback {
public:
    static constexpr int32_t kDefaultSamplesPerString = 25;
    // Snippets may call expand this deep; deeper calls get a marker text.
    static constexpr size_t kMaxLuaNesting = 10;
    // String lookups nested across all translations; deeper ones give
    // "[RECURSION ERROR #2]".
    static constexpr uint32_t kMaxLookupNesting = 200;
    // One expansion (an outermost lookup with everything it nests, snippets
    // included) may look strings up this often and compose this many bytes of
    // text. Past either, lookups and compositions give kTextTooLong and stop;
    // the snippets of one expansion share one Lua instruction budget.
    static constexpr uint32_t kMaxExpansionLookups = 10000;
    static constexpr size_t kMaxExpansionBytes = size_t{256} << 10;
    static constexpr const char* kTextTooLong = "[TEXT TOO LONG]";

    // `handler` (not owned, may be null) hears of loads and selections.
    explicit TranslationManager(TranslationEventHandler* handler = nullptr);
    ~TranslationManager() override;
    TranslationManager(const TranslationManager&) = delete;
    TranslationManager& operator=(const TranslationManager&) = delete;

    // Loads every "<id>.lng" of the folder (names matching ^[a-z0-9_]+[.]lng$ in
    // any case; "pt_br.lng" holds pt/br) and its "functions.lua". Unreadable
    // files are logged and skipped; a file whose header names another language, a
    // file with a broken string and two files of one language make the whole load
    // fail. False, with the manager reset, when nothing loaded.
    bool load(const std::string& folder);
    // Why the last load() skipped or refused a file, naming it ("<folder>/<file>:
    // <reason>"), the first such; empty when every file loaded.
    const std::string& getLoadProblem() const { return m_loadProblem; }
    // Deletes the translations; clears the global variables, the samples and the
    // ring; gives the Lua host a fresh state; forgets the folder and the
    // selection. The definitions stay.
    void reset();

    void getLanguages(std::set<std::string>& languages) const;
    Translation* findTranslation(const std::string& id) const;

    // The translation of the ID, else of its language ("de/at" -> "de"). A failed
    // selection leaves none selected (every getString gives an empty text).
    bool selectLanguage(const std::string& id);
    bool selectUserLanguage() { return selectLanguage(getUserLanguageID()); }
    bool selectSystemLanguage() { return selectLanguage(getSystemLanguageID()); }
    bool selectEnglish() { return selectLanguage("en"); }
    // The first loaded language in ID order; false when none is loaded.
    bool selectFirstLanguage();
    // "de/at" style IDs from the locale settings; empty when none is set.
    std::string getUserLanguageID() const;
    std::string getSystemLanguageID() const;
    const std::string& getCurrentLanguageID() const { return m_currentID; }
    Translation* getCurrentTranslation() const { return m_current; }

    bool hasString(const std::string& id) const;
    // The text of the string in the current language (else its language, else
    // English); "[UDS:" + id + "]" when no language has it; empty while no
    // language is selected. Callers without variables pass getEmptyVariables().
    const std::string& getString(const std::string& id, const Variables& variables);

    Variables& getGlobalVariables() { return m_globals; }
    const Variables& getGlobalVariables() const { return m_globals; }
    const Variables& getEmptyVariables() const { return m_emptyVariables; }

    // Runs a snippet with the global variables and `variables` as Lua locals and
    // the table Vars (the caller's set only); the text it returns.
    const std::string& evaluateCode(const Variables& variables, const std::string& code);
    // Stores a composed text in the result ring; for the tokens.
    const std::string& storeResult(std::string text);

    // The Lua function expand: the text of the string named by the first argument.
    void call(LUA::LUAValue& result, const std::vector<LUA::LUAValue>& arguments) override;

    // The language after `id` on the fallback chain of the current language
    // (de/at, de, en, then empty); the current ID for an empty `id`; empty when
    // `id` is not on the chain.
    std::string getFallbackID(const std::string& id) const;
    bool isFallbackEnabled() const { return m_fallback; }

    // Translator recording, done at every lookup when enabled.
    void recordUsage(const std::string& id, const Variables& variables);
    void setDefinitionsEnabled(bool enabled) { m_definitionsEnabled = enabled; }
    bool isDefinitionsEnabled() const { return m_definitionsEnabled; }
    void setSamplingEnabled(bool enabled) { m_samplingEnabled = enabled; }
    bool isSamplingEnabled() const { return m_samplingEnabled; }
    // 0 or less: unbounded.
    void setSamplesPerString(int32_t count) { m_samplesPerString = count; }
    int32_t getSamplesPerString() const { return m_samplesPerString; }

    // "lng.def" and "lng.smp": read merges into what is recorded; write replaces
    // the stream's content from its start. False when the document is not of that
    // kind or not every byte was written.
    bool readDefinitions(Utils::RandomAccessStream& file);
    bool writeDefinitions(Utils::RandomAccessStream& file) const;
    bool readSamples(Utils::RandomAccessStream& file);
    bool writeSamples(Utils::RandomAccessStream& file) const;
    const std::map<std::string, StringDefinition>& getDefinitions() const { return m_definitions; }
    uint32_t getSampleCount(const std::string& id) const;
    // Sample by index, 0 = oldest; null when out of range.
    const Variables* getSample(const std::string& id, uint32_t index) const;

    // An empty translation with that header; false (logged) when the ID is loaded.
    bool addTranslation(const TranslationInfo& info);
    // When it was current, none is current and English is selected.
    bool removeTranslation(const std::string& id);
    // The ID's definition, samples and own string of every translation.
    void removeString(const std::string& id);
    // Writes every translation into the folder as "<id with _>.lng" and deletes
    // the files of translations that were loaded from it and removed since.
    bool saveTranslations();
    // Looks every known string up in every translation with each of its samples,
    // rebuilding definitions and samples.
    void evaluateAll();

    // The current ID with "_" for "/", its ISO language when different, then "en"
    // when that language is not "en". Empty without a current translation.
    std::vector<std::string> getLanguageCodes() const;

    const std::string& getFolder() const { return m_folder; }
    uint32_t countTranslations() const { return static_cast<uint32_t>(m_translations.size()); }

    // For Translation::lookup: counts nested lookups across all translations and
    // the lookups of the running expansion; false when either limit is reached.
    bool enterLookup();
    void leaveLookup();
    // True inside an expansion that has reached its lookup or size limit.
    bool isExpansionExhausted() const;

private:
    void recordSample(const std::string& id, const Variables& variables);
    bool loadFile(const std::string& name, const std::string& path, const std::string& expectedID);
    // Keeps the first problem of a load.
    void noteProblem(const std::string& name, const std::string& reason);

    Variables m_emptyVariables;
    std::string m_emptyText;
    bool m_definitionsEnabled = false;
    bool m_samplingEnabled = false;
    int32_t m_samplesPerString = kDefaultSamplesPerString;
    Variables m_globals;
    Translation* m_current = nullptr;
    std::string m_currentID;
    std::map<std::string, StringDefinition> m_definitions;
    std::map<std::string, std::unique_ptr<Translation>> m_translations;
    LUAVM m_lua;
    std::unique_ptr<ResultRing> m_ring;
    std::map<std::string, std::deque<Variables>> m_samples;
    std::vector<const Variables*> m_evaluationStack;  // sets of the snippets running, innermost last
    std::string m_folder;
    std::set<std::string> m_loadedFiles;  // .lng names the translations came from
    std::string m_loadProblem;
    TranslationEventHandler* m_handler;
    bool m_fallback = true;
    uint32_t m_lookupDepth = 0;
    uint32_t m_expansionLookups = 0;
    size_t m_expansionBytes = 0;
    std::optional<LUAVM::Budget> m_luaBudget;  // held while an expansion runs
};

}  // namespace Translation
