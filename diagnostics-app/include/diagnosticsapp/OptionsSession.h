#pragma once
// The workflow of the options dialog, apart from the window: the language and
// the two device filters take effect at once; Cancel puts back the values in
// force when the session began; the debug-log settings are stored only by OK.
#include <string>
#include <vector>

namespace Translation {
struct TranslationInfo;
}
class QZMController;

class OptionsSession {
public:
    // Remembers the language and the filters in force now.
    explicit OptionsSession(QZMController& controller);

    struct LanguageEntry {
        std::string id;
        std::string text;
    };
    // Every loaded translation in ascending id order; `selected` is the index of
    // the current one (-1 when none is current).
    std::vector<LanguageEntry> languages(int& selected) const;
    // "[id] English name (English country) / local name (local country)",
    // without the parentheses of an empty country.
    static std::string formatLanguage(const Translation::TranslationInfo& info);

    void selectLanguage(const std::string& id);
    void setShowPhysical(bool show);
    void setShowLogical(bool show);
    // Stores both debug-log settings (also when unchanged).
    void ok(bool debugLog, const std::string& debugLogFile);
    // Puts back the filters and the language; the debug log is left alone.
    void cancel();

    bool savedShowPhysical() const { return m_savedShowPhysical; }
    bool savedShowLogical() const { return m_savedShowLogical; }
    const std::string& savedLanguage() const { return m_savedLanguage; }

private:
    QZMController& m_controller;
    std::string m_savedLanguage;
    bool m_savedShowPhysical;
    bool m_savedShowLogical;
};
