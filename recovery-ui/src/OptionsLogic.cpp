/*
 * Keeps the choices of an options dialog apart from the stored settings until they are applied.
 * The constructor copies the current values and builds the language list; select and isOkEnabled
 * then work on these copies. checkDebugLogFile probes the log file and is a separate step: apply
 * does not call it. apply writes back just the values that differ from the initial ones.
 */
#include "recovery-ui/OptionsLogic.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "framework/ErrorMap.h"
#include "framework/FileSystem.h"
#include "recovery-app/SaveFolderCheck.h"
#include "platform/LastError.h"

namespace KXUI {

OptionsLogic::OptionsLogic(OptionsSettings& settings)
    : m_settings(settings),
      m_initialLanguage(settings.getCurrentLanguage()),
      m_initialDebugLog(settings.isDebugLogEnabled()),
      m_initialDebugLogFile(settings.getDebugLogFile()),
      m_debugLog(m_initialDebugLog),
      m_debugLogFile(m_initialDebugLogFile) {
    for (const std::string& id : settings.getLanguages()) {
        // The index is taken before the push, so it is the position this entry is about to get.
        if (id == m_initialLanguage) m_selection = int32_t(m_languages.size());
        m_languages.push_back({id, formatLanguageName(settings.getLanguageInfo(id))});
    }
}

std::string OptionsLogic::formatLanguageName(const Translation::TranslationInfo& info) {
    std::string text = "[" + info.id + "] " + info.englishLanguageName;
    if (!info.englishCountryName.empty()) text += " (" + info.englishCountryName + ")";
    text += " / " + info.localLanguageName;
    if (!info.localCountryName.empty()) text += " (" + info.localCountryName + ")";
    return text;
}

void OptionsLogic::select(int32_t index) {
    // An index outside the list becomes -1, no selection, which keeps isOkEnabled false.
    m_selection = index >= 0 && index < int32_t(m_languages.size()) ? index : -1;
}

bool OptionsLogic::isOkEnabled() const {
    if (m_selection < 0) return false;
    return !(m_debugLog && m_debugLogFile.empty());
}

ResultCode OptionsLogic::checkDebugLogFile() const {
    if (!m_debugLog || m_debugLogFile.empty()) return resOK;
    // Unchanged, the log goes on as it is: its file is not probed again.
    if (m_initialDebugLog && m_debugLogFile == m_initialDebugLogFile) return resOK;
    // Held, nothing is written there, not even to find out whether it could be.
    if (m_settings.isDebugLogHeld(m_debugLogFile)) return resOK;
    // Append mode without truncation: probing an existing log leaves its contents alone.
    int fd = ::open(m_debugLogFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes success mean that this call created the file, so the unlink below cannot
        // remove one that somebody else made in between.
        fd = ::open(m_debugLogFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            // errno is captured first, because the folder lookups that follow may overwrite it.
            const Platform::WinError error = Platform::fromErrno(errno, m_debugLogFile.c_str());
            const std::string folder = Files::getDirectory(m_debugLogFile);
            return Files::isDirectory(folder) ? KXApp::whyNoFileCanBeMade(folder, error) : Utils::mapOSError(error);
        }
        created = true;
    }
    if (fd < 0) return Utils::mapOSError(Platform::fromErrno(errno, m_debugLogFile.c_str()));
    ::close(fd);
    if (created) ::unlink(m_debugLogFile.c_str());
    return resOK;
}

bool OptionsLogic::apply() {
    if (!isOkEnabled()) return false;
    if (m_debugLogFile != m_initialDebugLogFile) m_settings.setDebugLogFile(m_debugLogFile);
    if (m_debugLog != m_initialDebugLog) m_settings.setDebugLogEnabled(m_debugLog);
    // isOkEnabled has ruled out a negative selection, so the index is valid here.
    const std::string& language = m_languages[size_t(m_selection)].id;
    if (language != m_initialLanguage) m_settings.setLanguage(language);
    return true;
}

}  // namespace KXUI
