/*
 * Applies the choices made in an options dialog to the controller at once, and remembers the
 * earlier values so that they can be taken back. The constructor records the language and the two
 * visibility switches, so it has to run before the first change. Language and visibility changes
 * take effect as they are made; ok therefore has just the debug log settings left to hand over,
 * while cancel writes the recorded values back.
 */
#include "diagnosticsapp/OptionsSession.h"

#include <set>

#include "diagnosticsapp/QZMController.h"
#include "framework/Translation.h"
#include "framework/TranslationManager.h"

OptionsSession::OptionsSession(QZMController& controller)
    : m_controller(controller),
      m_savedLanguage(controller.hasTranslationManager() ? controller.getTranslationManager()->getCurrentLanguageID()
                                                         : std::string()),
      m_savedShowPhysical(controller.getShowPhysicalDevices()),
      m_savedShowLogical(controller.getShowLogicalDevices()) {}

std::vector<OptionsSession::LanguageEntry> OptionsSession::languages(int& selected) const {
    std::vector<LanguageEntry> entries;
    // Stays -1 when there is no translation manager or the current language is not among the
    // entries.
    selected = -1;
    if (!m_controller.hasTranslationManager()) return entries;
    const Translation::TranslationManager& manager = *m_controller.getTranslationManager();
    std::set<std::string> ids;
    manager.getLanguages(ids);
    for (const std::string& id : ids) {
        const Translation::Translation* translation = manager.findTranslation(id);
        if (translation == nullptr) continue;
        // Taken before the push, so the index is the position in entries even when an earlier id
        // was skipped.
        if (id == manager.getCurrentLanguageID()) selected = static_cast<int>(entries.size());
        entries.push_back({id, formatLanguage(translation->getInfo())});
    }
    return entries;
}

std::string OptionsSession::formatLanguage(const Translation::TranslationInfo& info) {
    // Gives for example "[de-CH] German (Switzerland) / Deutsch (Schweiz)"; without country names
    // it is "[de] German / Deutsch".
    std::string text = "[" + info.id + "] " + info.englishLanguageName;
    if (!info.englishCountryName.empty()) text += " (" + info.englishCountryName + ")";
    text += " / " + info.localLanguageName;
    if (!info.localCountryName.empty()) text += " (" + info.localCountryName + ")";
    return text;
}

void OptionsSession::selectLanguage(const std::string& id) {
    if (m_controller.hasTranslationManager()) m_controller.getTranslationManager()->selectLanguage(id);
}

void OptionsSession::setShowPhysical(bool show) {
    m_controller.setShowPhysicalDevices(show);
}

void OptionsSession::setShowLogical(bool show) {
    m_controller.setShowLogicalDevices(show);
}

void OptionsSession::ok(bool debugLog, const std::string& debugLogFile) {
    m_controller.setDebugLogEnabled(debugLog);
    m_controller.setDebugLogFile(debugLogFile);
}

void OptionsSession::cancel() {
    m_controller.setShowLogicalDevices(m_savedShowLogical);
    m_controller.setShowPhysicalDevices(m_savedShowPhysical);
    // The saved language is empty when no translation manager existed at construction; there is
    // then nothing to go back to.
    if (!m_savedLanguage.empty()) selectLanguage(m_savedLanguage);
}
