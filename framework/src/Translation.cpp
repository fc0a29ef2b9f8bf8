/*
 * Holds the strings of one language as parsed token trees and turns an ID into text. Loading or
 * setString parses each value once; lookup then finds the entry here or in a parent translation
 * and evaluates its tree, whose tokens may call lookup again for nested IDs. The set of active IDs
 * and the manager's enter and leave calls bound that recursion. Results are references, for
 * example to a stored literal or to text kept by the manager, so a caller copies what it needs
 * beyond later lookups.
 */
#include "framework/Translation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml2.h>

#include "framework/Log.h"
#include "framework/TextUtils.h"
#include "framework/TranslationManager.h"
#include "framework/TranslationVariables.h"

namespace Translation {

namespace {

const std::string kRecursionError1 = "[RECURSION ERROR #1]";
const std::string kRecursionError2 = "[RECURSION ERROR #2]";
const std::string kTextTooLong = TranslationManager::kTextTooLong;

const char* const kRequiredAttributes[] = {"ISOLanguageID",       "ISOCountryID",       "EnglishLanguageName",
                                           "EnglishCountryName",  "LocalLanguageName",  "LocalCountryName",
                                           "WindowsLocaleID"};

// Marks a string as being evaluated for as long as the evaluation runs, also when
// it ends with an exception.
class ActiveString {
public:
    // Construct this only after enterLookup has succeeded, because the destructor makes the
    // matching leaveLookup call.
    ActiveString(std::set<std::string>& active, const std::string& id, TranslationManager& manager)
        : m_active(active), m_id(id), m_manager(manager) {
        m_active.insert(m_id);
    }
    ~ActiveString() {
        m_active.erase(m_id);
        m_manager.leaveLookup();
    }
    // A copy would erase the ID and leave the lookup a second time.
    ActiveString(const ActiveString&) = delete;
    ActiveString& operator=(const ActiveString&) = delete;

private:
    std::set<std::string>& m_active;
    // Refers to the caller's string, which must outlive this object; in lookup that is the local
    // copy declared before it.
    const std::string& m_id;
    TranslationManager& m_manager;
};

}  // namespace

Translation::Translation(TranslationManager* manager) : m_manager(manager) {}

Translation::Translation(TranslationManager* manager, const TranslationInfo& info)
    : m_manager(manager), m_info(info) {}

Translation::~Translation() = default;

// Fills a local result and moves it to the caller at the end, so `info` is unchanged whenever
// false is returned.
bool Translation::readInfo(const tinyxml2::XMLElement& element, TranslationInfo& info) {
    const std::string name = element.Name() ? element.Name() : "";
    if (name != "Translation") {
        KX_LOG(Log::llError) << "Invalid Translation root node";
        return false;
    }
    std::string values[7];
    for (int i = 0; i < 7; ++i) {
        const char* value = element.Attribute(kRequiredAttributes[i]);
        if (!value) {
            KX_LOG(Log::llWarning) << name << " node without " << kRequiredAttributes[i] << " attribute";
            return false;
        }
        values[i] = value;
    }
    const char* localeText = values[6].c_str();
    char* end = nullptr;
    // Base 0 accepts decimal as well as prefixed hex, so "0x409" and "1033" mean the same.
    // Trailing characters leave `end` short of the terminator and the node is rejected.
    const long localeID = std::strtol(localeText, &end, 0);
    if (*end != '\0') {
        KX_LOG(Log::llWarning) << name << " node with invalid WindowsLocaleID attribute";
        return false;
    }

    TranslationInfo result;
    result.isoLanguageID = Utils::toLowerASCII(values[0]);
    result.isoCountryID = Utils::toLowerASCII(values[1]);
    result.englishLanguageName = values[2];
    result.englishCountryName = values[3];
    result.localLanguageName = values[4];
    result.localCountryName = values[5];
    result.windowsLocaleID = static_cast<int32_t>(localeID);
    // An explicit ParentID wins, even an empty one, which means no parent. Without it, language
    // "de" with country "AT" gets the ID "de/at" and the parent "de", while a plain "de" gets
    // none.
    if (const char* parent = element.Attribute("ParentID"))
        result.parentID = Utils::toLowerASCII(parent);
    else if (!result.isoCountryID.empty())
        result.parentID = result.isoLanguageID;
    result.id = result.isoCountryID.empty() ? result.isoLanguageID
                                            : result.isoLanguageID + "/" + result.isoCountryID;
    info = std::move(result);
    return true;
}

bool Translation::writeInfo(const TranslationInfo& info, tinyxml2::XMLElement& element) {
    // Checked before the element is touched, so a refused info leaves its name and attributes
    // alone.
    if (info.isoLanguageID.empty() || info.englishLanguageName.empty() || info.localLanguageName.empty())
        return false;
    // Fetches the first attribute anew each time, since the previous one has just been deleted.
    // Clearing them all also drops a ParentID that no longer applies.
    while (const tinyxml2::XMLAttribute* attribute = element.FirstAttribute())
        element.DeleteAttribute(attribute->Name());
    element.SetName("Translation");
    element.SetAttribute("ISOLanguageID", info.isoLanguageID.c_str());
    element.SetAttribute("ISOCountryID", info.isoCountryID.c_str());
    element.SetAttribute("EnglishLanguageName", info.englishLanguageName.c_str());
    element.SetAttribute("EnglishCountryName", info.englishCountryName.c_str());
    element.SetAttribute("LocalLanguageName", info.localLanguageName.c_str());
    element.SetAttribute("LocalCountryName", info.localCountryName.c_str());
    char localeID[16];
    // Written in the prefixed form that readInfo parses back: 1033 becomes "0x409".
    std::snprintf(localeID, sizeof localeID, "0x%x", static_cast<uint32_t>(info.windowsLocaleID));
    element.SetAttribute("WindowsLocaleID", localeID);
    if (!info.parentID.empty()) element.SetAttribute("ParentID", info.parentID.c_str());
    return true;
}

bool Translation::load(const tinyxml2::XMLElement& root, std::string* problem) {
    std::string reason;
    if (loadStrings(root, reason)) return true;
    if (problem) *problem = reason;
    return false;
}

bool Translation::loadStrings(const tinyxml2::XMLElement& root, std::string& problem) {
    // Logs the reason and keeps it for the caller.
    auto fail = [&problem](std::string reason, bool log = true) {
        if (log) KX_LOG(Log::llError) << reason;
        problem = std::move(reason);
        return false;
    };
    TranslationInfo info;
    if (!readInfo(root, info)) return fail("Could not load language XML");
    const tinyxml2::XMLElement* strings = root.FirstChildElement("Strings");
    if (!strings) return fail("Translation " + info.id + " contains no strings");
    // Entries are collected aside and replace the members only after the last check, so a failed
    // load keeps the previous info and strings.
    std::map<std::string, std::unique_ptr<StringEntry>> entries;
    for (const tinyxml2::XMLElement* element = strings->FirstChildElement("String"); element;
         element = element->NextSiblingElement("String")) {
        const char* id = element->Attribute("ID");
        if (!id) return fail("String without ID in translation " + info.id);
        const char* value = element->Attribute("Value");
        if (!value) return fail("String " + std::string(id) + " without Value in translation " + info.id);
        if (std::strlen(value) > kMaxTextLength)
            return fail("String " + std::string(id) + " is longer than " + std::to_string(kMaxTextLength) +
                        " bytes in translation " + info.id);
        if (entries.count(id)) return fail("Duplicate string ID " + std::string(id) + " in " + info.id);
        std::unique_ptr<Token> tokens = parseTokens(this, value);
        // Not logged here: the manager names the file.
        if (!tokens) return fail("String " + std::string(id) + " has an unfinished token", false);
        auto entry = std::make_unique<StringEntry>();
        entry->owner = this;
        entry->id = id;
        entry->tokens = std::move(tokens);
        entry->value = value;
        entries.emplace(id, std::move(entry));
    }
    if (strings->NextSiblingElement("Strings"))
        return fail("Translation " + info.id + " contains multiple Strings sections");
    m_info = std::move(info);
    m_strings = std::move(entries);
    return true;
}

bool Translation::save(tinyxml2::XMLElement& root) const {
    root.DeleteChildren();
    if (!writeInfo(m_info, root)) return false;
    tinyxml2::XMLElement* strings = root.InsertNewChildElement("Strings");
    // Writes the source text kept beside the tokens, so no tree has to be turned back into text.
    // The map yields the strings in ID order.
    for (const auto& [id, entry] : m_strings) {
        tinyxml2::XMLElement* element = strings->InsertNewChildElement("String");
        element->SetAttribute("ID", id.c_str());
        element->SetAttribute("Value", entry->value.c_str());
    }
    return true;
}

const StringEntry* Translation::findString(const std::string& id) const {
    std::set<const Translation*> passed;
    // The set ends the walk when parents form a loop: a translation met a second time is not
    // inserted again, and the search gives up.
    for (const Translation* translation = this; translation && passed.insert(translation).second;) {
        auto found = translation->m_strings.find(id);
        if (found != translation->m_strings.end()) return found->second.get();
        const std::string& parent = translation->m_info.parentID;
        translation = parent.empty() || !m_manager ? nullptr : m_manager->findTranslation(parent);
    }
    return nullptr;
}

bool Translation::hasString(const std::string& id) const { return findString(id) != nullptr; }

const std::string& Translation::lookup(const std::string& requestedID, const Variables& variables) {
    // The ID may be a composed text in the result ring, which the evaluation
    // below may reuse: keep a copy.
    const std::string id = requestedID;
    // This ID is already being evaluated in this translation, so it refers to itself directly or
    // through other strings. Going on would never end.
    if (m_activeIDs.count(id)) return kRecursionError1;
    if (m_activeIDs.size() > kMaxActiveStrings) return kRecursionError2;
    // Recorded before the search, so IDs that turn out to be undefined are reported too.
    m_manager->recordUsage(id, variables);

    if (const StringEntry* entry = findString(id)) {
        // A refused entry returns before the guard exists, so leaveLookup is not called for it.
        if (!m_manager->enterLookup())
            return m_manager->isExpansionExhausted() ? kTextTooLong : kRecursionError2;
        ActiveString active(m_activeIDs, id, *m_manager);
        // An entry inherited from a parent has tokens owned by that parent. String IDs nested in
        // it are therefore looked up from the parent, not from this translation.
        return entry->tokens->evaluate(variables);
    }
    if (m_manager->isFallbackEnabled()) {
        // Walks the fallback IDs until one names another available translation and hands the
        // search over completely. That translation's own lookup continues with its parents and
        // fallbacks, so the loop never resumes.
        for (std::string next = m_manager->getFallbackID(m_info.id); !next.empty();
             next = m_manager->getFallbackID(next)) {
            Translation* fallback = m_manager->findTranslation(next);
            if (fallback && fallback != this) return fallback->lookup(id, variables);
        }
    }
    // The manager keeps the composed marker, because a reference to a local string would dangle.
    return m_manager->storeResult("[UDS:" + id + "]");
}

bool Translation::setString(const std::string& id, const std::string& value) {
    std::unique_ptr<Token> tokens = parseTokens(this, value);
    // Parsing comes first, so text with an unfinished token leaves an existing string in place.
    if (!tokens) return false;
    auto entry = std::make_unique<StringEntry>();
    entry->owner = this;
    entry->id = id;
    entry->tokens = std::move(tokens);
    entry->value = value;
    // Replacing an entry destroys its old tokens, and with them the text that an earlier lookup of
    // a plain literal may have returned by reference.
    m_strings[id] = std::move(entry);
    return true;
}

// Removes only this translation's own entry; a parent's string with the same ID becomes visible
// again.
void Translation::removeString(const std::string& id) { m_strings.erase(id); }

}  // namespace Translation
