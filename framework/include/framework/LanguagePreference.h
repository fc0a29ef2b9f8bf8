#pragma once
// The display language from a preference list such as "user,system,en,any":
// entries are tried in order until one selects a language. "user" and "system"
// stand for the user's and the system's language, "any" for the first loaded
// one, every other entry is a language ID ("en", "de/at"). The list is
// lower-cased and split at ",", blanks around entries trimmed.
#include <string>

namespace Translation {

class TranslationManager;

inline constexpr const char* kDefaultLanguagePreference = "user,system,en,any";

// True when an entry selected a language; false leaves none selected.
bool selectPreferredLanguage(TranslationManager& manager, const std::string& preferenceList);

}  // namespace Translation
