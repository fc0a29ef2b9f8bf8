#pragma once
// The application object of the shared library: exactly one per process, the
// base of each program's controller.
//
// Construction brings the process up in a fixed order: the log queue, the facts
// about the executable and its folders, the OEM definition, the user
// configuration, the translations, the user's home and data folders, then the
// debug-log file. A step the program cannot run without ends the process with
// exit code 1 (fatalError); nothing of bad input escapes as an exception. The
// most derived controller calls start() at the end of its own constructor: the
// single-instance check (a second instance exits with code 0) and the system
// report. The destructor writes the translator files, saves the configuration
// and takes the rest down in reverse order.
//
// Paths are native UTF-8 texts with "/" separators; the folder texts end in "/"
// where noted. Everything runs on the main thread; no locks (the log queue has
// its own).
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/TranslationEventHandler.h"
#include "framework/TranslationVariables.h"

class ConfigNode;
class Group;
class OEMBlockStore;

namespace Log {
class LogDispatcher;
class LogDispatcherFILE;
class LogDispatcherQueue;
}  // namespace Log

namespace Translation {
class TranslationManager;
}

namespace Application {

class ControllerEventHandler;
class ControllerSingleInstance;

class Controller : public Translation::TranslationEventHandler {
public:
    // `oemFileName` is the program's OEM file ("KX5.OEM"). `debugBasePath`, when
    // not empty, is one more place to look: the OEM file as debugBasePath +
    // oemFileName (no separator added), the translation folder below it.
    explicit Controller(std::string oemFileName, std::string debugBasePath = std::string());
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Translation::TranslationEventHandler: both run notifyTranslationChanged.
    void onTranslationsLoaded() override;
    void onLanguageSelected() override;

    // The single-instance check, then the system report. Called once by the most
    // derived controller when it is fully constructed.
    virtual void start();
    // Logs the message (error), writes it to standard error, shows it through the
    // fatal-error display when one is set, and ends the process with exit code 1.
    // `id` and `variables` are for a GUI's message box.
    [[noreturn]] virtual void reportFatalError(const std::u16string& message, const std::string& id,
                                               const Translation::Variables& variables);
    [[noreturn]] virtual void fatalError(const std::string& message, const std::string& id,
                                         const Translation::Variables& variables);
    virtual void notifyOEMLoaded();
    virtual void notifyTranslationChanged();
    virtual void notifyConfigurationLoaded();
    virtual void notifyText(const std::string& text);
    // Passes the command to every listener; program controllers add their own.
    virtual void executeCommand(const std::string& command);
    virtual void onSecondaryInstance();
    virtual void logSystemInformation();
    // False skips the single-instance check.
    virtual bool isSingleInstanceEnabled();

    // The global controller: set from the start of construction to the start of
    // destruction. getController() must not be called while there is none.
    static Controller* getController() { return s_controller; }
    // Shows a fatal error to the user before the process ends; it also serves
    // failures while the controller is being constructed, before an override of
    // fatalError can take over. Null (the default) shows nothing.
    using FatalErrorDisplay = void (*)(const std::string& message);
    static void setFatalErrorDisplay(FatalErrorDisplay display);
    static bool hasController() { return s_controller != nullptr; }
    // The settings file this start found damaged and began without (the tree
    // empty, as for a missing file); empty when none. It is left as it is
    // until the first save, which sets it aside.
    const std::string& getDamagedSettingsFound() const { return m_damagedSettingsFound; }
    // Where a save kept that damaged file before it wrote the settings afresh
    // (see Configuration::Store::keepDamaged); empty when it kept none.
    const std::string& getDamagedSettingsKeptAs() const { return m_damagedSettingsKeptAs; }
    bool isStarted() const { return m_started; }

    // --- OEM definition -------------------------------------------------------
    // (Re)loads the OEM file; fatal ("Could not load the program's definition: " and the file with
    // what is wrong with it) when no candidate reads. References into the
    // previous tree become invalid.
    void loadOEM();
    // The root of the OEM tree, read on every use so a reload is seen. An empty
    // group before the first load and after shutdown.
    const Group& getOEMRoot() const;
    const std::string& getOEMFileName() const { return m_oemFileName; }

    // --- Configuration ----------------------------------------------------------
    // Saves and drops the current tree, loads a new one from the store named by
    // the OEM's "Settings/RegistryPath" (none when that fails) and notifies.
    // Without a settings file yet the tree starts empty and no file is made:
    // the first save makes it.
    void loadConfiguration();
    // Writes the tree to its store; nothing without a tree or a registry path,
    // nor while the tree is held (false then, and logged). A settings file
    // found damaged is set aside first.
    bool saveConfiguration();
    // The file of the configuration's store; empty when none can be named.
    std::string getConfigurationLocation() const;
    // While held, the tree stays in memory only: nothing is written to its
    // store, at the end either (for a store on a medium that must not be
    // written to).
    void holdConfiguration(bool held) { m_configurationHeld = held; }
    // Saves and drops the tree.
    void unloadConfiguration();
    // Null when the program runs without a configuration tree.
    ConfigNode* getConfiguration() const { return m_configuration.get(); }
    bool hasConfiguration() const { return m_configuration != nullptr; }

    // Settings by "/" path: the tree's value of that type, else the OEM value
    // "DefaultConfig/" + key of the matching type, else `defaultValue`. None of
    // them creates anything.
    bool hasConfigInt(const std::string& key) const;  // false without a tree
    int32_t getConfigInt(const std::string& key, int32_t defaultValue) const;
    bool hasConfigString(const std::string& key) const;
    std::string getConfigString(const std::string& key, const std::string& defaultValue) const;
    bool hasConfigFloat(const std::string& key) const;
    float getConfigFloat(const std::string& key, float defaultValue) const;
    // The text of "SelectedDevice" (created empty in the tree when missing);
    // empty without a tree.
    std::string getSelectedDevice();

    // --- Debug log --------------------------------------------------------------
    // "DebugLog" of the tree, else the OEM boolean "Settings/DebugLogDefault".
    bool isDebugLogEnabled() const;
    // "DebugLogFile" of the tree, else the home folder + "/" + the OEM text
    // "Settings/DefaultDebugLogFileName" (default "debug.log").
    std::string getDebugLogFile() const;
    // Attaches, replaces or removes the debug-log file sink to match the two
    // settings; a new file is truncated and first receives the whole history of
    // the run. Nothing while no configuration tree is loaded; no sink while
    // mayWriteDebugLog says no (the log is held: asked again at the next
    // call, it is written anew with the whole history).
    void applyDebugLog();
    // Store the setting, then applyDebugLog. Without a tree nothing is stored
    // (a warning is logged).
    void setDebugLogEnabled(bool enabled);
    void setDebugLogFile(const std::string& path);

    // --- Folders, files and path variables ----------------------------------------
    const std::string& getDebugBasePath() const { return m_debugBasePath; }
    // The executable's folder, ending in "/"; the root and resource folders are
    // the same folder.
    const std::string& getApplicationExecutablePath() const { return m_applicationExecutablePath; }
    const std::string& getApplicationRootPath() const { return m_applicationRootPath; }
    const std::string& getApplicationResourcePath() const { return m_applicationResourcePath; }
    const std::string& getExecutableName() const { return m_executableName; }
    // The current folder at start-up, ending in "/".
    const std::string& getStartupPath() const { return m_startupPath; }
    // The program's own per-user data folder: getUserDataPath() + "/" + the OEM
    // text "Settings/AppDataPath". Never made at start-up (it may lie on a
    // medium that must not be written): whoever writes there makes it.
    const std::string& getAppUserDataPath() const { return m_appUserDataPath; }
    const std::string& getAppDataPath() const { return m_appUserDataPath; }
    // The user's data folder (XDG data home) and home folder, no trailing "/";
    // neither is made by the controller.
    const std::string& getUserDataPath() const { return m_userDataPath; }
    const std::string& getUserHomePath() const { return m_userHomePath; }
    // The executable's full path.
    std::string getExecutablePath() const;

    // Appends a folder to the search folders; an empty text is ignored.
    void addSearchPath(const std::string& folder);
    void addSearchPath(const std::u16string& folder);
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; }
    // The first folder + "/" + relativePath, normalised, over the search folders
    // in order that is a file (findFile) or a folder (findFolder); a path whose
    // attributes cannot be read for another reason than "not found" counts too.
    // Empty when none.
    std::string findFile(const std::string& relativePath) const;
    std::u16string findFile(const std::u16string& relativePath) const;
    std::string findFolder(const std::string& relativePath) const;
    std::u16string findFolder(const std::u16string& relativePath) const;
    // Replaces %NAME% by the folder texts (APPROOTPATH, APPRESOURCEPATH,
    // APPEXEPATH, USERDATAPATH, APPUSERDATAPATH, USERHOMEPATH, EXENAME,
    // EXENAMEPATH, STARTUPPATH). Unknown or empty names stay as written and their
    // closing "%" opens the next name; inserted values are not scanned again.
    std::string expandPathVariables(const std::string& text) const;

    // --- Translations ---------------------------------------------------------------
    // (Re)creates the translation manager: fatal ("Could not load the program's texts: "
    // and the file with the reason)
    // when no folder loads or no preferred language can be selected. A manager
    // in use is closed first (its translator files are written).
    void loadTranslations();
    // Writes the translator files when enabled, then deletes the manager.
    void closeTranslations();
    Translation::TranslationManager* getTranslationManager() const { return m_translations.get(); }
    bool hasTranslationManager() const { return m_translations != nullptr; }
    // The translated text (a copy); empty without a manager.
    std::u16string translate(const std::string& id, const Translation::Variables& variables);
    std::string getString(const std::string& id);
    bool hasTranslation(const std::string& id) const;
    // Looks up "ResultCode." + every code's name, so that the translator files
    // list them all.
    void registerResultCodeStrings();
    // The sentence a person reads for a result: the text "ResultCode." + its
    // name, or the text of resUnhandledOSError when that one is missing. Never
    // the code's internal name.
    std::string getResultText(ResultCode code);
    static const char* getBuildModeName() { return "Release"; }

    // --- Versions ------------------------------------------------------------------
    const std::string& getShortVersion() const { return m_shortVersion; }
    const std::string& getLongVersion() const { return m_longVersion; }

    // --- Single instance -----------------------------------------------------------------
    // Creates the guard when the OEM has "Settings/SingleInstanceID" and
    // isSingleInstanceEnabled(); a later instance signals the first and exits
    // with code 0.
    void setupSingleInstance();
    // On the first instance: onSecondaryInstance once when later instances
    // signalled since the last poll. Called on every GUI tick.
    void pollSingleInstance();
    // Closes the guard. Without this call the guard outlives the controller and
    // holds the identifier until the process ends.
    void releaseSingleInstance();

    // --- Listeners --------------------------------------------------------------------
    // While a notification runs, additions and removals wait until the
    // outermost one ends. Listeners are called in address order.
    void addEventHandler(ControllerEventHandler* handler);
    void removeEventHandler(ControllerEventHandler* handler);
    void beginNotification();
    void endNotification();
    void notifyHandlers(void (ControllerEventHandler::*operation)());
    void notifyHandlersWithText(void (ControllerEventHandler::*operation)(const std::string&),
                                const std::string& text);
    // One notification pass calling `call` on every registered listener not
    // pending removal, for derived controllers' own listener kinds.
    void notifyEach(const std::function<void(ControllerEventHandler&)>& call);
    bool isEventHandlerRegistered(ControllerEventHandler* handler) const { return m_handlers.count(handler) != 0; }

    // --- Log ---------------------------------------------------------------------------
    // The global log queue of the run (history and sinks).
    Log::LogDispatcherQueue& getLogQueue() const { return *m_logQueue; }
    // The debug-log file sink, or null.
    const Log::LogDispatcherFILE* getDebugLogSink() const { return m_debugLog; }

protected:
    // The steps of construction.
    bool readSystemInformation();
    bool findUserHomePath();
    bool findAppDataPaths();
    std::unique_ptr<OEMBlockStore> findOEMFile(std::string* problem = nullptr);
    std::unique_ptr<ConfigNode> openConfiguration();
    void releaseOEM();
    // Null with `problem` naming the file and the reason when none loads.
    std::unique_ptr<Translation::TranslationManager> createTranslationManager(std::string& problem);
    std::string getTranslationSubFolder() const;
    // Whether the debug log may be written to `path` now: a program says no
    // while the file lies on a medium that must not be written, or may. Yes by
    // default (and always during construction).
    virtual bool mayWriteDebugLog(const std::string& path) {
        (void)path;
        return true;
    }

private:
    void removeDebugLogSink();
    std::string findInSearchPaths(const std::string& relativePath, bool (*accept)(const std::string&)) const;
    void writeTranslatorFiles();

    static Controller* s_controller;
    static FatalErrorDisplay s_fatalErrorDisplay;

    bool m_started = false;
    std::string m_debugBasePath;
    std::string m_applicationExecutablePath;
    std::string m_applicationRootPath;
    std::string m_applicationResourcePath;
    std::string m_executableName;
    std::string m_startupPath;
    std::string m_appUserDataPath;
    std::string m_userDataPath;
    std::string m_userHomePath;
    std::string m_oemFileName;
    std::unique_ptr<ControllerSingleInstance> m_singleInstance;
    std::unique_ptr<OEMBlockStore> m_oem;
    std::unique_ptr<ConfigNode> m_configuration;
    std::string m_damagedSettingsFound;
    std::string m_damagedSettingsKeptAs;
    bool m_configurationHeld = false;
    std::unique_ptr<Translation::TranslationManager> m_translations;
    std::vector<std::string> m_searchPaths;
    std::string m_shortVersion;
    std::string m_longVersion;
    int32_t m_nesting = 0;
    std::set<ControllerEventHandler*> m_handlers;
    std::set<ControllerEventHandler*> m_pendingAdditions;
    std::set<ControllerEventHandler*> m_pendingRemovals;
    std::unique_ptr<Log::LogDispatcherQueue> m_logQueue;
    Log::LogDispatcher* m_previousDispatcher = nullptr;
    Log::LogDispatcherFILE* m_debugLog = nullptr;  // owned by the log queue while attached
};

// Act on the program's controller.
void reloadOEM();
void reloadTranslations();
void setDebugLogEnabled(bool enabled);
void setDebugLogFile(const std::string& path);

}  // namespace Application
