#pragma once
// One language: the header of a translation file (".lng") and its strings, each
// parsed once into a token tree.
//
// File format (XML, UTF-8):
//   <Translation ISOLanguageID="de" ISOCountryID="at"          (both lower-cased)
//                EnglishLanguageName=".." EnglishCountryName=".."
//                LocalLanguageName=".." LocalCountryName=".."
//                WindowsLocaleID="0x0c07"                       (C notation: decimal, 0x.., 0..)
//                ParentID="de">                                 (optional)
//     <Strings>
//       <String ID="PageSave.Title" Value="Saved $(Count) files"/>
//     </Strings>
//   </Translation>
// Every attribute except ParentID is required (it may be empty). Without
// ParentID a country variant's parent is its language ("de/at" -> "de").
//
// A translation is owned and used by its manager, on one thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "framework/TranslationToken.h"

namespace tinyxml2 {
class XMLElement;
}

namespace Translation {

class TranslationManager;
class Variables;

struct TranslationInfo {
    std::string id;  // isoLanguageID, or isoLanguageID + "/" + isoCountryID
    std::string isoLanguageID;
    std::string isoCountryID;
    std::string englishLanguageName;
    std::string englishCountryName;
    std::string localLanguageName;
    std::string localCountryName;
    std::string parentID;
    int32_t windowsLocaleID = 0;
};

struct StringEntry {
    Translation* owner = nullptr;  // not owned
    std::string id;
    std::unique_ptr<Token> tokens;  // built with `owner` as the tokens' owner
    std::string value;              // as read; written back unchanged
};

class Translation {
public:
    // Nesting of string references within one translation beyond this gives
    // "[RECURSION ERROR #2]".
    static constexpr size_t kMaxActiveStrings = 50;

    explicit Translation(TranslationManager* manager);
    Translation(TranslationManager* manager, const TranslationInfo& info);
    ~Translation();
    Translation(const Translation&) = delete;
    Translation& operator=(const Translation&) = delete;

    // Reads and checks a root element into `info`; false (logged) when it is not
    // a valid header.
    static bool readInfo(const tinyxml2::XMLElement& element, TranslationInfo& info);
    // Names the element "Translation" and writes the header attributes; false
    // when the language ID or one of the language names is empty.
    static bool writeInfo(const TranslationInfo& info, tinyxml2::XMLElement& element);

    // Header and strings, all or nothing: on failure the translation is unchanged
    // and `problem` (when given) says why. A text longer than kMaxTextLength
    // bytes fails the load.
    bool load(const tinyxml2::XMLElement& root, std::string* problem = nullptr);

    static constexpr size_t kMaxTextLength = size_t{64} << 10;
    // Header and strings into the element (its children are replaced).
    bool save(tinyxml2::XMLElement& root) const;

    void setInfo(const TranslationInfo& info) { m_info = info; }
    const TranslationInfo& getInfo() const { return m_info; }
    const std::string& getID() const { return m_info.id; }
    TranslationManager* getManager() const { return m_manager; }

    // Defined here or along the ParentID chain (the parent, its parent, ...; the
    // walk ends at an empty or unknown ParentID, or where the chain comes back to
    // a translation already passed).
    bool hasString(const std::string& id) const;
    const StringEntry* findString(const std::string& id) const;
    // The evaluated string; a lookup never fails: marker texts stand for what is
    // missing ("[UDS:" + id + "]") or recursive ("[RECURSION ERROR #1]" / "#2").
    const std::string& lookup(const std::string& id, const Variables& variables);

    // False when the value has an unterminated token; otherwise replaces the ID's
    // own entry, if any, with the new one.
    bool setString(const std::string& id, const std::string& value);
    void removeString(const std::string& id);

    const std::map<std::string, std::unique_ptr<StringEntry>>& getStrings() const { return m_strings; }

private:
    bool loadStrings(const tinyxml2::XMLElement& root, std::string& problem);

    TranslationManager* m_manager;  // not owned
    TranslationInfo m_info;
    std::map<std::string, std::unique_ptr<StringEntry>> m_strings;
    std::set<std::string> m_activeIDs;  // strings now being evaluated
};

}  // namespace Translation
