#pragma once
// The settings the options window shows and changes, as the program keeps
// them. The program's controller is one; tests use a recording one.
#include <set>
#include <string>

#include "framework/Translation.h"

namespace KXUI {

class OptionsSettings {
public:
    virtual ~OptionsSettings() = default;
    // Translation IDs, in byte order; the info of one of them.
    virtual std::set<std::string> getLanguages() const = 0;
    virtual Translation::TranslationInfo getLanguageInfo(const std::string& id) const = 0;
    virtual std::string getCurrentLanguage() const = 0;
    virtual bool isDebugLogEnabled() const = 0;
    virtual std::string getDebugLogFile() const = 0;
    // The log would be held in memory rather than written to `path` now: the
    // file lies on the medium being searched, where nothing is written.
    virtual bool isDebugLogHeld(const std::string& path) const = 0;

    virtual void setLanguage(const std::string& id) = 0;
    virtual void setDebugLogEnabled(bool enabled) = 0;
    virtual void setDebugLogFile(const std::string& path) = 0;
};

}  // namespace KXUI
