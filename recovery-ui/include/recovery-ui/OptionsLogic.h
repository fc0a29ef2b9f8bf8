#pragma once
// The workflow of the options window without the window: the language list,
// the debug-log switch and file, which controls are enabled, and what OK
// stores. OK stores only what changed, so confirming the window with the log
// on does not close and truncate the log file.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/ResultCode.h"
#include "framework/Translation.h"
#include "recovery-ui/OptionsSettings.h"

namespace KXUI {

class OptionsLogic {
public:
    struct Language {
        std::string id;
        std::string name;  // formatLanguageName of its info
    };

    // Reads the current settings.
    explicit OptionsLogic(OptionsSettings& settings);

    // "[id] English (Country) / Local (Country)"; the country parts only when present.
    static std::string formatLanguageName(const Translation::TranslationInfo& info);

    const std::vector<Language>& getLanguages() const { return m_languages; }
    // The language list is shown only with two languages or more.
    bool showLanguageChoice() const { return m_languages.size() > 1; }
    // -1 when none is selected (the current ID is not among the loaded ones).
    int32_t getSelection() const { return m_selection; }
    void select(int32_t index);
    bool isDebugLogEnabled() const { return m_debugLog; }
    void setDebugLogEnabled(bool on) { m_debugLog = on; }
    const std::string& getDebugLogFile() const { return m_debugLogFile; }
    void setDebugLogFile(const std::string& path) { m_debugLogFile = path; }

    // The file caption, value and browse button follow the switch.
    bool fileControlsEnabled() const { return m_debugLog; }
    // A language is selected, and an enabled log has a file.
    bool isOkEnabled() const;
    // resOK when the log is off, stays as it was (on, the same file), would
    // be held (OptionsSettings::isDebugLogHeld: nothing is touched there) or
    // its file can be written (an existing file is opened for appending, a
    // new one made and removed again); else why not.
    ResultCode checkDebugLogFile() const;
    // Stores what differs from the settings read at construction: the file,
    // then the switch, then the language. False (nothing stored) while OK is
    // disabled.
    bool apply();

private:
    OptionsSettings& m_settings;
    std::vector<Language> m_languages;
    int32_t m_selection = -1;
    std::string m_initialLanguage;
    bool m_initialDebugLog = false;
    std::string m_initialDebugLogFile;
    bool m_debugLog = false;
    std::string m_debugLogFile;
};

}  // namespace KXUI
