/*
 * Tries the entries of a comma-separated preference list in order and stops at the first one the
 * manager accepts.
 */
#include "framework/LanguagePreference.h"

#include <vector>

#include "framework/CaseMap.h"
#include "framework/TextUtils.h"
#include "framework/TranslationManager.h"

namespace Translation {

bool selectPreferredLanguage(TranslationManager& manager, const std::string& preferenceList) {
    std::vector<std::string> entries;
    // Lowercasing first lets "System" or "ANY" match the keywords below; selectLanguage therefore
    // receives lowercase names too.
    Utils::split(Utils::toLowerUnicode(preferenceList), ",", " \t", entries);
    for (const std::string& entry : entries) {
        bool selected = false;
        if (entry == "user") selected = manager.selectUserLanguage();
        else if (entry == "system") selected = manager.selectSystemLanguage();
        else if (entry == "any") selected = manager.selectFirstLanguage();
        else selected = manager.selectLanguage(entry);
        if (selected) return true;
    }
    return false;
}

}  // namespace Translation
