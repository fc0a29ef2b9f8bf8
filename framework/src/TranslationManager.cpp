/*
 * Loads the .lng files of a folder, keeps one Translation per language ID and answers string
 * requests in the selected language, with optional fallback to its base language and English.
 * evaluateCode() runs a Lua snippet, and expand() inside it comes back through call() into
 * getString(); the evaluation stack and the counters of enterLookup() and leaveLookup() bound that
 * loop. recordUsage() gathers definitions and samples, which can be stored as XML, read back and
 * replayed by evaluateAll(). saveTranslations() writes the languages back to the folder given to
 * load().
 */
#include "framework/TranslationManager.h"

#include <tinyxml2.h>

#include "LuaVariableWriter.h"
#include "ResultRing.h"
#include "StreamText.h"
#include "framework/DirectoryIterator.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/Log.h"
#include "framework/RegexMatch.h"
#include "framework/RegexMatcher.h"
#include "framework/TextUtils.h"
#include "platform/Locale.h"

namespace Translation {

namespace {

const char* const kFileNamePattern = "^[a-z0-9_]+[.]lng$";
const std::string kTooManyLuaCalls = "[Too many recursive lua calls]";

// "pt_br.lng" -> "pt/br"
std::string idFromFileName(const std::string& name) {
    std::string id = Utils::toLowerASCII(name.substr(0, name.find('.')));
    for (char& c : id)
        if (c == '_') c = '/';
    return id;
}

// Reverses idFromFileName(): pt/br gives pt_br.lng. The two mappings must change together, because
// loadFile() compares the ID inside a file with the one derived from its name.
std::string fileNameFromID(const std::string& id) {
    std::string name = id;
    for (char& c : name)
        if (c == '/') c = '_';
    return name + ".lng";
}

// A declaration and an empty root element of that name.
tinyxml2::XMLElement* startDocument(tinyxml2::XMLDocument& document, const char* rootName) {
    document.InsertFirstChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement(rootName);
    document.InsertEndChild(root);
    return root;
}

std::string printDocument(const tinyxml2::XMLDocument& document) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize() counts the terminating zero, so 10 characters report 11 and one is taken off; the
    // test keeps a size of 0 from wrapping around.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

// A failed read leaves the document without an error, since Parse() is then not called. loadFile()
// uses this to tell an unreadable file from a damaged one.
bool parseDocument(Utils::RandomAccessStream& stream, tinyxml2::XMLDocument& document) {
    std::string text;
    return Utils::readWholeStream(stream, text) && document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
}

// Translation files are far smaller; a larger one is not read.
constexpr int64_t kMaxTranslationFileSize = int64_t{16} << 20;

// Calls visit(id, element) for each "String" child of a translator file's root.
// False when the root is not named `rootName` or at the first "String" without
// an ID (what was visited before stays).
template <typename Visit>
bool readStringElements(Utils::RandomAccessStream& file, const char* rootName, Visit visit) {
    // The document lives only for this call, so visit must copy what it wants to keep.
    tinyxml2::XMLDocument document;
    if (!parseDocument(file, document)) return false;
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    if (!root || std::string(root->Name()) != rootName) return false;
    for (const tinyxml2::XMLElement* string = root->FirstChildElement("String"); string;
         string = string->NextSiblingElement("String")) {
        const char* id = string->Attribute("ID");
        if (!id) return false;
        visit(std::string(id), *string);
    }
    return true;
}

// Pops the snippet's variable set however the evaluation ends.
class EvaluationFrame {
public:
    // Stores the address, not a copy, so the variables must outlive the frame. Copying a frame is
    // disabled because the stack would then be popped twice.
    EvaluationFrame(std::vector<const Variables*>& stack, const Variables& variables) : m_stack(stack) {
        m_stack.push_back(&variables);
    }
    ~EvaluationFrame() { m_stack.pop_back(); }
    EvaluationFrame(const EvaluationFrame&) = delete;
    EvaluationFrame& operator=(const EvaluationFrame&) = delete;

private:
    std::vector<const Variables*>& m_stack;
};

}  // namespace

TranslationManager::TranslationManager(TranslationEventHandler* handler)
    : m_ring(std::make_unique<ResultRing>()), m_handler(handler) {}

TranslationManager::~TranslationManager() = default;

// Leaves m_definitions and m_loadProblem alone. load() calls this after a failure, and the reason
// must still be readable afterwards.
void TranslationManager::reset() {
    // Points into m_translations, so it is cleared before the map destroys its objects.
    m_current = nullptr;
    m_currentID.clear();
    m_translations.clear();
    m_globals.clear();
    m_samples.clear();
    m_ring->clear();
    m_lua.reset();
    m_folder.clear();
    m_loadedFiles.clear();
}

// Keeps the first problem of a load and ignores later ones. The text contains m_folder, so it must
// be noted before reset() clears that.
void TranslationManager::noteProblem(const std::string& name, const std::string& reason) {
    if (m_loadProblem.empty()) m_loadProblem = m_folder + "/" + name + ": " + reason;
}

// Replaces whatever was loaded before. Skipped files do not stop the load, though their reason
// stays in m_loadProblem even on success; a false from loadFile() discards everything, and so does
// a folder without a translation.
bool TranslationManager::load(const std::string& folder) {
    reset();
    m_loadProblem.clear();
    m_folder = folder;

    Files::File functions(folder + "/functions.lua");
    if (functions.open(false)) {
        m_lua.loadFile(functions);
        m_lua.registerFunction("expand", this);
    }

    const RegexMatcher pattern(kFileNamePattern, true);
    for (Files::DirectoryIterator entry(folder); entry.isValid(); entry.next()) {
        if (entry.isDirectory()) continue;
        const std::string& name = entry.getName();
        RegexMatch match;
        if (!match.match(pattern, name) || !match.isMatched()) continue;
        if (!loadFile(name, entry.getPath(), idFromFileName(name))) {
            reset();
            return false;
        }
    }
    if (m_translations.empty()) {
        if (m_loadProblem.empty()) m_loadProblem = folder + ": no translation file";
        reset();
        return false;
    }
    if (m_handler) m_handler->onTranslationsLoaded();
    return true;
}

// The result tells load() whether to go on, not whether the file was loaded. True also covers
// skipped files: unopenable, too large, unparsable or without a complete header. False aborts the
// load: wrong ID for the file name, failed translation or duplicate language.
bool TranslationManager::loadFile(const std::string& name, const std::string& path, const std::string& expectedID) {
    Files::File file(path);
    if (!file.open(false)) {
        KX_LOG(Log::llError) << "Could not open " << name;
        noteProblem(name, "could not be opened");
        return true;
    }
    // Checked before reading, so a huge file is not pulled into memory. The limit is 16 << 20 =
    // 16777216 bytes, and a file of exactly that size still passes.
    if (file.getSize() > kMaxTranslationFileSize) {
        KX_LOG(Log::llError) << "Translation file " << name << " is too large";
        noteProblem(name, "larger than " + std::to_string(kMaxTranslationFileSize >> 20) + " MiB, not a translation file");
        return true;
    }
    tinyxml2::XMLDocument document;
    if (!parseDocument(file, document)) {
        KX_LOG(Log::llError) << "Could not load XML from " << name;
        noteProblem(name, document.Error() ? "damaged (no valid XML at line " + std::to_string(document.ErrorLineNum()) + ")"
                                           : "could not be read");
        return true;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    TranslationInfo info;
    if (!root || !Translation::readInfo(*root, info)) {
        KX_LOG(Log::llError) << "Could not read translation info from " << name;
        noteProblem(name, "no complete language header");
        return true;
    }
    // saveTranslations() derives the file name from the ID, so a pt_br.lng holding pt would
    // otherwise be written back as pt.lng.
    if (info.id != expectedID) {
        KX_LOG(Log::llError) << "File " << name << " contains language ID " << info.id << " - expected "
                             << expectedID;
        noteProblem(name, "holds language " + info.id + " instead of " + expectedID);
        return false;
    }
    auto translation = std::make_unique<Translation>(this);
    std::string problem;
    if (!translation->load(*root, &problem)) {
        KX_LOG(Log::llError) << "Could not load translation from " << name;
        noteProblem(name, problem);
        return false;
    }
    if (m_translations.count(info.id)) {
        KX_LOG(Log::llError) << "Duplicate translation ID " << info.id;
        noteProblem(name, "a second file of language " + info.id);
        return false;
    }
    m_translations.emplace(info.id, std::move(translation));
    // Skipped files do not get here, which keeps saveTranslations() from deleting them.
    m_loadedFiles.insert(name);
    return true;
}

void TranslationManager::getLanguages(std::set<std::string>& languages) const {
    languages.clear();
    for (const auto& entry : m_translations) languages.insert(entry.first);
}

Translation* TranslationManager::findTranslation(const std::string& id) const {
    auto found = m_translations.find(id);
    return found == m_translations.end() ? nullptr : found->second.get();
}

// Tries the ID and then the part before its first slash: pt/br falls back to pt, and a/b/c goes
// straight to a. The handler is told in both outcomes; if nothing is found, no language stays
// selected.
bool TranslationManager::selectLanguage(const std::string& requestedID) {
    std::string id = requestedID;
    for (;;) {
        if (Translation* translation = findTranslation(id)) {
            m_current = translation;
            m_currentID = id;
            if (m_handler) m_handler->onLanguageSelected();
            return true;
        }
        const size_t slash = id.find('/');
        if (slash == std::string::npos) break;
        id.erase(slash);
    }
    m_current = nullptr;
    m_currentID.clear();
    if (m_handler) m_handler->onLanguageSelected();
    return false;
}

bool TranslationManager::selectFirstLanguage() {
    if (m_translations.empty()) return false;
    return selectLanguage(m_translations.begin()->first);
}

std::string TranslationManager::getUserLanguageID() const { return Platform::userLanguageID(); }

std::string TranslationManager::getSystemLanguageID() const { return Platform::systemLanguageID(); }

// Checks the same languages in the same order as getString(), so both must change together. The
// comparisons avoid asking a language twice.
bool TranslationManager::hasString(const std::string& id) const {
    if (!m_current) return false;
    if (m_current->hasString(id)) return true;
    if (!m_fallback) return false;
    const std::string& language = m_current->getInfo().isoLanguageID;
    if (m_currentID != language)
        if (const Translation* t = findTranslation(language); t && t->hasString(id)) return true;
    if (language != "en")
        if (const Translation* t = findTranslation("en"); t && t->hasString(id)) return true;
    return false;
}

// With pt/br selected and pt as its language, the order is pt/br, pt, en; with en/gb it is en/gb,
// en. If none has the string, the current translation's own lookup supplies the answer.
const std::string& TranslationManager::getString(const std::string& requestedID, const Variables& variables) {
    if (!m_current) return m_emptyText;
    const std::string id = requestedID;  // may live in the ring
    if (m_current->hasString(id)) return m_current->lookup(id, variables);
    if (m_fallback) {
        const std::string language = m_current->getInfo().isoLanguageID;
        Translation* candidates[2] = {nullptr, nullptr};
        if (m_currentID != language) candidates[0] = findTranslation(language);
        if (language != "en") candidates[1] = findTranslation("en");
        for (Translation* candidate : candidates) {
            if (!candidate || !candidate->hasString(id)) continue;
            // Recorded under the current language, as if it had answered.
            if (m_definitionsEnabled || m_samplingEnabled) m_current->lookup(id, variables);
            return candidate->lookup(id, variables);
        }
    }
    return m_current->lookup(id, variables);
}

// Puts the globals, the caller's variables and the code into one Lua chunk, in that order, so the
// code can use both sets. The returned reference comes from the ring; copy the text if it is
// needed across further lookups.
const std::string& TranslationManager::evaluateCode(const Variables& variables, const std::string& code) {
    std::string chunk;
    writeLuaVariables(m_globals, chunk);
    writeLuaVariables(variables, chunk);
    chunk += code;
    chunk += '\n';
    std::string result;
    {
        // Lets call() find the caller's variables while the snippet runs, so that expand()
        // resolves strings with the same set.
        EvaluationFrame frame(m_evaluationStack, variables);
        m_lua.runOneShot(chunk, result);
    }
    return storeResult(std::move(result));
}

const std::string& TranslationManager::storeResult(std::string text) {
    // Counted before the move, after which the size is unspecified.
    if (m_lookupDepth > 0) m_expansionBytes += text.size();
    return m_ring->store(std::move(text));
}

// Serves expand() from Lua. The first argument names the string and further ones are ignored;
// numbers become text, so expand(42) asks for string 42. Other types or no argument leave the ID
// empty, and that is still looked up.
void TranslationManager::call(LUA::LUAValue& result, const std::vector<LUA::LUAValue>& arguments) {
    // Stops snippets that expand each other without end. The running snippet is already on the
    // stack, so the message appears once more than kMaxLuaNesting are active.
    if (m_evaluationStack.size() > kMaxLuaNesting) {
        result = LUA::LUAValue::makeText(kTooManyLuaCalls);
        return;
    }
    // Called outside a snippet (from the top level of functions.lua) there is no
    // caller's set: only the global variables apply.
    const Variables& variables = m_evaluationStack.empty() ? m_emptyVariables : *m_evaluationStack.back();
    std::string id;
    if (!arguments.empty()) {
        const LUA::LUAValue& argument = arguments.front();
        if (argument.type == LUA::LUAValue::ltText) id = argument.text;
        else if (argument.type == LUA::LUAValue::ltInteger) id = std::to_string(argument.integer);
        else if (argument.type == LUA::LUAValue::ltFloat) id = Utils::toString(argument.number);
    }
    result = LUA::LUAValue::makeText(getString(id, variables));
}

// Gives the ID that follows id in the chain starting at the current language. With pt/br selected,
// an empty id yields pt/br, then come pt, en and an empty string. An id outside the chain also
// yields an empty string.
std::string TranslationManager::getFallbackID(const std::string& id) const {
    if (id.empty()) return m_currentID;
    auto next = [](const std::string& element) -> std::string {
        const size_t separator = element.find_first_of("/_");
        if (separator != std::string::npos) return element.substr(0, separator);
        return element == "en" ? std::string() : std::string("en");
    };
    // Ends because an element with a separator gets shorter, one without becomes en, and en
    // becomes empty.
    for (std::string element = m_currentID; !element.empty();) {
        std::string following = next(element);
        if (element == id) return following;
        element = std::move(following);
    }
    return {};
}

// The outermost lookup starts fresh counters and a Lua budget that nested ones share. After true
// the caller must call leaveLookup(); after false it must not, since the depth was not raised.
bool TranslationManager::enterLookup() {
    if (m_lookupDepth == 0) {
        m_expansionLookups = 0;
        m_expansionBytes = 0;
        m_luaBudget.emplace(m_lua);
    } else if (m_lookupDepth >= kMaxLookupNesting || isExpansionExhausted()) {
        return false;
    }
    ++m_expansionLookups;
    ++m_lookupDepth;
    return true;
}

void TranslationManager::leaveLookup() {
    if (--m_lookupDepth == 0) m_luaBudget.reset();
}

// Outside a lookup the counters are leftovers, hence the depth test. The outermost lookup counts
// too: a lookup limit of 3 would admit it and two nested ones.
bool TranslationManager::isExpansionExhausted() const {
    return m_lookupDepth > 0 && (m_expansionLookups >= kMaxExpansionLookups || m_expansionBytes > kMaxExpansionBytes);
}

// Merges variable names from the set and its parents into the definition. Values are kept by
// recordSample(), which does not walk the parents.
void TranslationManager::recordUsage(const std::string& id, const Variables& variables) {
    if (m_definitionsEnabled) {
        StringDefinition& definition = m_definitions[id];
        definition.id = id;
        for (const Variables* set = &variables; set; set = set->getParent())
            for (const auto& entry : set->getEntries()) definition.variables.insert(entry.first);
    }
    if (m_samplingEnabled) recordSample(id, variables);
}

void TranslationManager::recordSample(const std::string& id, const Variables& variables) {
    if (variables.isEmpty() && m_globals.isEmpty()) return;
    std::deque<Variables>& queue = m_samples[id];
    // Drops the oldest samples; a limit of 0 or less means no limit. With 5 samples and a limit of
    // 3, two go. Trimming before the comparison cuts an overlong queue even when the new sample is
    // a duplicate.
    auto trim = [this, &queue] {
        if (m_samplesPerString > 0)
            while (queue.size() > static_cast<size_t>(m_samplesPerString)) queue.pop_front();
    };
    trim();
    for (const Variables& sample : queue)
        if (sample == variables) return;
    Variables sample;
    // insert() keeps an existing entry, so the caller's value wins over a global of the same name;
    // swapping the loops would reverse that.
    for (const auto& [name, value] : variables.getEntries()) sample.insert(name, value);
    for (const auto& [name, value] : m_globals.getEntries()) sample.insert(name, value);
    queue.push_back(std::move(sample));
    trim();
}

// Adds to the definitions already held instead of replacing them.
bool TranslationManager::readDefinitions(Utils::RandomAccessStream& file) {
    return readStringElements(file, "TranslationDefinition", [this](const std::string& id, const tinyxml2::XMLElement& string) {
        StringDefinition& definition = m_definitions[id];
        definition.id = id;
        for (const tinyxml2::XMLElement* variable = string.FirstChildElement("Variable"); variable;
             variable = variable->NextSiblingElement("Variable"))
            if (const char* name = variable->Attribute("Name")) definition.variables.insert(name);
    });
}

bool TranslationManager::writeDefinitions(Utils::RandomAccessStream& file) const {
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = startDocument(document, "TranslationDefinition");
    for (const auto& [id, definition] : m_definitions) {
        tinyxml2::XMLElement* string = root->InsertNewChildElement("String");
        string->SetAttribute("ID", id.c_str());
        for (const std::string& name : definition.variables)
            string->InsertNewChildElement("Variable")->SetAttribute("Name", name.c_str());
    }
    return Utils::replaceStreamContent(file, printDocument(document));
}

// Goes through recordSample(), so the duplicate check, the limit and the merging of current
// globals apply here too. Sampling need not be enabled, because that test sits in recordUsage().
bool TranslationManager::readSamples(Utils::RandomAccessStream& file) {
    return readStringElements(file, "TranslationSamples", [this](const std::string& id, const tinyxml2::XMLElement& string) {
        for (const tinyxml2::XMLElement* sample = string.FirstChildElement("Sample"); sample;
             sample = sample->NextSiblingElement("Sample")) {
            Variables variables;
            for (const tinyxml2::XMLElement* variable = sample->FirstChildElement("Variable"); variable;
                 variable = variable->NextSiblingElement("Variable")) {
                const char* name = variable->Attribute("Name");
                const char* value = variable->Attribute("Value");
                if (name && value) variables.insert(name, value);
            }
            recordSample(id, variables);
        }
    });
}

bool TranslationManager::writeSamples(Utils::RandomAccessStream& file) const {
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = startDocument(document, "TranslationSamples");
    for (const auto& [id, queue] : m_samples) {
        tinyxml2::XMLElement* string = root->InsertNewChildElement("String");
        string->SetAttribute("ID", id.c_str());
        for (const Variables& sample : queue) {
            tinyxml2::XMLElement* element = string->InsertNewChildElement("Sample");
            for (const auto& [name, value] : sample.getEntries()) {
                tinyxml2::XMLElement* variable = element->InsertNewChildElement("Variable");
                variable->SetAttribute("Name", name.c_str());
                variable->SetAttribute("Value", value.c_str());
            }
        }
    }
    return Utils::replaceStreamContent(file, printDocument(document));
}

uint32_t TranslationManager::getSampleCount(const std::string& id) const {
    auto found = m_samples.find(id);
    return found == m_samples.end() ? 0 : static_cast<uint32_t>(found->second.size());
}

// The pointer refers into the queue. It becomes invalid when the sample is trimmed, its string is
// removed, or reset() or evaluateAll() discards the samples.
const Variables* TranslationManager::getSample(const std::string& id, uint32_t index) const {
    auto found = m_samples.find(id);
    if (found == m_samples.end() || index >= found->second.size()) return nullptr;
    return &found->second[index];
}

// Derives a missing ID from the header: language pt with country br gives pt/br, without a country
// pt. The new language is neither selected nor written to disk here.
bool TranslationManager::addTranslation(const TranslationInfo& header) {
    TranslationInfo info = header;
    if (info.id.empty())
        info.id = info.isoCountryID.empty() ? info.isoLanguageID : info.isoLanguageID + "/" + info.isoCountryID;
    if (m_translations.count(info.id)) {
        KX_LOG(Log::llError) << "Translation ID " << info.id << " already exists";
        return false;
    }
    m_translations.emplace(info.id, std::make_unique<Translation>(this, info));
    return true;
}

bool TranslationManager::removeTranslation(const std::string& id) {
    auto found = m_translations.find(id);
    if (found == m_translations.end()) return false;
    // Taken before the erase destroys the object; m_current still points to it and must be cleared
    // before another language is selected.
    const bool wasCurrent = found->second.get() == m_current;
    m_translations.erase(found);
    if (wasCurrent) {
        m_current = nullptr;
        m_currentID.clear();
        selectEnglish();
    }
    return true;
}

void TranslationManager::removeString(const std::string& id) {
    m_definitions.erase(id);
    m_samples.erase(id);
    for (auto& entry : m_translations) entry.second->removeString(id);
}

// Renders the documents in memory, writes them, then deletes files of languages that are gone.
// Deletion comes last, so a failure in the earlier stages removes nothing. After reset() the
// folder is empty and saving is refused.
bool TranslationManager::saveTranslations() {
    if (m_folder.empty()) return false;
    bool complete = true;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    for (const auto& [id, translation] : m_translations) {
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* root = startDocument(document, "Translation");
        if (!translation->save(*root)) {
            // Translations rendered before this one are still written below, but the result is
            // false and nothing is deleted.
            complete = false;
            break;
        }
        files.emplace_back(fileNameFromID(id), printDocument(document));
    }
    for (const auto& [name, content] : files) {
        // Opened without truncation: the old content stays until the new one's
        // space is reserved.
        Files::File file(m_folder + "/" + name);
        if ((!file.open(true) && !file.create(false)) || !Utils::replaceStreamContent(file, content)) {
            KX_LOG(Log::llError) << "Could not write " << name;
            return false;
        }
        m_loadedFiles.insert(name);
    }
    if (!complete) return false;

    // Only files this manager read or wrote are deleted: a file it skipped (say,
    // with broken XML) is not its to remove.
    const RegexMatcher pattern(kFileNamePattern, true);
    // Collected first and deleted afterwards, so the directory does not change while it is being
    // iterated.
    std::vector<std::string> obsolete;
    for (Files::DirectoryIterator entry(m_folder); entry.isValid(); entry.next()) {
        RegexMatch match;
        const std::string& name = entry.getName();
        if (entry.isDirectory() || !match.match(pattern, name) || !match.isMatched()) continue;
        if (!findTranslation(idFromFileName(name)) && m_loadedFiles.count(name)) obsolete.push_back(name);
    }
    for (const std::string& name : obsolete) {
        if (!Files::deleteFile(m_folder + "/" + name)) {
            KX_LOG(Log::llError) << "Could not delete " << name;
            return false;
        }
        m_loadedFiles.erase(name);
    }
    return true;
}

// Looks up each known string in each language with its samples, or once without variables if it
// has none. Both recordings are on meanwhile, so usage is gathered anew, and the former switches
// return at the end.
void TranslationManager::evaluateAll() {
    const bool definitions = m_definitionsEnabled;
    const bool sampling = m_samplingEnabled;
    m_definitionsEnabled = m_samplingEnabled = true;

    // The lookups record into m_samples, so the old queues are moved out first; otherwise the
    // loops would run over containers that change under them.
    std::map<std::string, std::deque<Variables>> queues = std::move(m_samples);
    m_samples.clear();
    // operator[] adds an empty queue for strings without samples, so they are evaluated too. This
    // precedes the lookups because those can add to m_definitions.
    for (const auto& entry : m_definitions) queues[entry.first];
    for (const auto& translation : m_translations)
        for (const auto& entry : translation.second->getStrings()) queues[entry.first];

    for (const auto& translation : m_translations) {
        for (const auto& [id, queue] : queues) {
            if (queue.empty()) translation.second->lookup(id, m_emptyVariables);
            for (const Variables& sample : queue) translation.second->lookup(id, sample);
        }
    }
    m_definitionsEnabled = definitions;
    m_samplingEnabled = sampling;
}

// Lists codes from most to least specific: pt/br gives pt_br, pt, en, and plain en gives just en.
// Whether those translations are loaded is not checked.
std::vector<std::string> TranslationManager::getLanguageCodes() const {
    std::vector<std::string> codes;
    if (!m_current) return codes;
    std::string current = m_currentID;
    for (char& c : current)
        if (c == '/') c = '_';
    codes.push_back(current);
    const std::string& language = m_current->getInfo().isoLanguageID;
    if (language != m_currentID) codes.push_back(language);
    if (language != "en") codes.push_back("en");
    return codes;
}

}  // namespace Translation
