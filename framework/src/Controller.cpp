/*
 * Runs the start, the life and the shutdown of the application around one controller object. The
 * constructor finds the program's folders, then reads the OEM definition, whose entries say where
 * the configuration and the application data lie; an essential step that fails ends the process
 * through fatalError(). The configuration is a tree in memory, read from a store and written back
 * by saveConfiguration(), which unloading calls as well. Log entries collect in a queue, and the
 * debug-log file is attached to it or detached as the settings ask.
 */
#include "framework/Controller.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "framework/ConfigNode.h"
#include "framework/ConfigStore.h"
#include "framework/ControllerEventHandler.h"
#include "framework/ControllerSingleInstance.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/Group.h"
#include "framework/Log.h"
#include "framework/LogDispatcherFILE.h"
#include "framework/LogDispatcherQueue.h"
#include "framework/LogEntry.h"
#include "framework/OEMBlockStore.h"
#include "framework/ProductVersion.h"
#include "framework/TranslationManager.h"
#include "framework/Utf.h"
#include "platform/LastError.h"
#include "platform/SystemInfo.h"

namespace Application {

namespace {

const Translation::Variables& noVariables() {
    // Static, so that the returned reference stays valid after the call.
    static const Translation::Variables empty;
    return empty;
}

// A folder text with exactly one trailing "/".
std::string withSeparator(std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // The root folder "/" is emptied by the loop and becomes "/" again here; "/opt/app//" becomes
    // "/opt/app/".
    return folder + "/";
}

// Guards whose controller has gone: they keep the identifier taken until the
// process ends, so a new instance cannot start while this one shuts down.
std::vector<std::unique_ptr<ControllerSingleInstance>>& orphanedGuards() {
    static std::vector<std::unique_ptr<ControllerSingleInstance>> guards;
    return guards;
}

}  // namespace

Controller* Controller::s_controller = nullptr;
// Static, so a display can be set before a controller exists: the constructor itself may already
// end in fatalError().
Controller::FatalErrorDisplay Controller::s_fatalErrorDisplay = nullptr;

Controller::Controller(std::string oemFileName, std::string debugBasePath)
    : m_debugBasePath(std::move(debugBasePath)) {
    s_controller = this;

    // From here on every entry of the run is kept, so a debug-log file attached
    // later still starts with the first line. A dispatcher installed before is
    // not ours: it is put back at shutdown, never deleted.
    m_logQueue = std::make_unique<Log::LogDispatcherQueue>();
    m_previousDispatcher = Log::getDispatcher();
    Log::setDispatcher(m_logQueue.get());

    m_oemFileName = std::move(oemFileName);

    // The order of these steps matters: loadOEM() searches the folders found here, and the OEM
    // then gives loadConfiguration() its Settings/RegistryPath and findAppDataPaths() its
    // Settings/AppDataPath.
    if (!readSystemInformation()) fatalError("Could not read system information", std::string(), noVariables());
    loadOEM();
    loadConfiguration();
    loadTranslations();
    if (!findUserHomePath()) fatalError("Could not determine user home path", std::string(), noVariables());
    if (!findAppDataPaths()) fatalError("Could not determine local app data path", std::string(), noVariables());
    // With a single-instance identifier the file waits for start(): a second
    // instance that exits there must not truncate the first one's debug log.
    if (!getOEMRoot().hasValue("Settings/SingleInstanceID")) applyDebugLog();
}

Controller::~Controller() {
    s_controller = nullptr;
    closeTranslations();
    // Unloading saves the tree, and saveConfiguration() takes the registry path from the OEM, so
    // this must come before releaseOEM(). The debug log is removed after both, so that what they
    // log can still reach the file.
    unloadConfiguration();
    releaseOEM();
    removeDebugLogSink();
    // If somebody has installed another dispatcher since, that one stays. Ours must not stay
    // installed, as the queue is destroyed next.
    if (Log::getDispatcher() == m_logQueue.get()) Log::setDispatcher(m_previousDispatcher);
    m_logQueue.reset();
    if (m_singleInstance) orphanedGuards().push_back(std::move(m_singleInstance));
}

// --- System information and folders -----------------------------------------------------

bool Controller::readSystemInformation() {
    Platform::SystemInfo& system = Platform::systemInfo();
    std::string executable;
    if (!system.executablePath(executable)) {
        KX_LOG(Log::llError) << "Could not read the executable path: " << Platform::getLastError();
        return false;
    }
    const std::string folder = Files::getDirectory(executable);
    // Both parts are needed: the folder is where the OEM definition is searched, and the file name
    // becomes m_executableName.
    if (executable.find('/') == std::string::npos || Files::getFileName(executable).empty()) {
        KX_LOG(Log::llError) << "The executable path '" << executable << "' names no file in a folder";
        return false;
    }
    // The root, resource and executable paths are the same folder here, and each ends in "/".
    m_applicationExecutablePath = withSeparator(folder);
    m_applicationRootPath = m_applicationExecutablePath;
    m_applicationResourcePath = m_applicationExecutablePath;
    m_executableName = Files::getFileName(executable);

    std::string current;
    if (!system.currentFolder(current)) {
        KX_LOG(Log::llError) << "Could not read the current folder: " << Platform::getLastError();
        return false;
    }
    m_startupPath = withSeparator(current);

    ProductVersion version;
    if (readProductVersion(version)) {
        m_shortVersion = formatShortVersion(version);
        m_longVersion = formatLongVersion(version);
    }
    // Covers a version that could not be read as well as one that was formatted to an empty text.
    if (m_shortVersion.empty()) m_shortVersion = "0.0";
    if (m_longVersion.empty()) m_longVersion = "0.0.0.0";
    return true;
}

bool Controller::findUserHomePath() {
    const char* profile = std::getenv("UserProfile");
    // A variable that is set but empty counts as missing, so HOME gets its turn then too.
    if (!profile || !profile[0]) profile = std::getenv("HOME");
    std::string home = profile ? profile : "";
    Files::normalizePath(home);
    // The size test keeps the root folder "/" from becoming an empty text, which the next line
    // would take for a missing home.
    if (home.size() > 1 && home.back() == '/') home.pop_back();
    if (home.empty()) return false;
    // A missing home is not made: it may lie on the medium about to be searched.
    m_userHomePath = home;
    return true;
}

bool Controller::findAppDataPaths() {
    const Group& oem = getOEMRoot();
    if (!oem.hasValue("Settings/AppDataPath") ||
        oem.getValue("Settings/AppDataPath").getVariant().getType() != vtString) {
        // A definition without it is broken; say so instead of throwing out of start-up.
        KX_LOG(Log::llError) << "OEM doesn't contain the text Settings/AppDataPath";
        return false;
    }
    std::string appData = oem.getValue("Settings/AppDataPath").getVariant().getString();
    // The system's folder is kept unchanged in m_userDataPath. The OEM's part is appended to it
    // for m_appUserDataPath, and only that joined path is normalised. Both members are set at the
    // very end, so a failure leaves them as they were.
    const std::string userData = Platform::systemInfo().localAppDataFolder();
    if (userData.empty()) {
        KX_LOG(Log::llError) << "No local application data folder: " << Platform::getLastError();
        return false;
    }
    std::string path = userData + "/" + appData;
    Files::normalizePath(path);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    m_userDataPath = userData;
    m_appUserDataPath = path;
    return true;
}

// --- OEM ---------------------------------------------------------------------------------

std::unique_ptr<OEMBlockStore> Controller::findOEMFile(std::string* problem) {
    // Tried in this order, and the first file that reads completely wins. The stored folders
    // already end in "/", so the joins double the separator, and the paths are normalised before
    // use.
    std::vector<std::string> candidates = {m_applicationResourcePath + "/" + m_oemFileName,
                                           m_applicationExecutablePath + "/" + m_oemFileName,
                                           m_startupPath + "/" + m_oemFileName};
    // Joined without a separator, so m_debugBasePath has to bring its own trailing "/".
    if (!m_debugBasePath.empty()) candidates.push_back(m_debugBasePath + m_oemFileName);
    for (std::string& candidate : candidates) Files::normalizePath(candidate);

    // The first candidate that is there but unusable says most; else the one
    // beside the program is missing.
    std::string firstProblem;
    auto note = [&firstProblem](const std::string& text) {
        if (firstProblem.empty()) firstProblem = text;
    };
    for (const std::string& candidate : candidates) {
        if (!Files::isFile(candidate)) {
            // A candidate that simply does not exist is not noted, so it cannot hide the more
            // telling problem of a later one.
            if (Files::isDirectory(candidate)) note(candidate + ": a folder, not a file");
            continue;
        }
        Files::File file(candidate);
        if (!file.open(false)) {
            // The error is fetched right after the failed open, before another call can replace
            // it.
            const std::string reason = Platform::errorText(Platform::getLastError());
            note(candidate + ": could not be opened" + (reason.empty() ? "" : " (" + reason + ")"));
            continue;
        }
        auto oem = std::make_unique<OEMBlockStore>();
        if (oem->read(file)) {
            KX_LOG(Log::llDebug) << "Using OEM " << candidate;
            return oem;
        }
        KX_LOG(Log::llDebug) << "OEM " << candidate << " could not be read";
        note(candidate + ": damaged or cut short, not a complete definition file");
    }
    for (const std::string& candidate : candidates) KX_LOG(Log::llDebug) << "OEM not found as " << candidate;
    // `problem` may be null, and it is written only on failure. Index 1 is the candidate in the
    // executable's folder, named when no candidate left a note.
    if (problem) *problem = firstProblem.empty() ? candidates[1] + ": not found" : firstProblem;
    return nullptr;
}

void Controller::loadOEM() {
    std::string problem;
    std::unique_ptr<OEMBlockStore> oem = findOEMFile(&problem);
    // fatalError() does not return, so m_oem is never replaced by null below. That holds for a
    // reload as well: it ends the program if no definition can be read.
    if (!oem) fatalError("Could not load the program's definition: " + problem, std::string(), noVariables());
    // The new definition is complete before the old one goes. References taken from getOEMRoot()
    // earlier must not be used after this.
    releaseOEM();
    m_oem = std::move(oem);
    // Comes after m_oem is set, so that handlers find the new definition when they ask for it.
    notifyOEMLoaded();
}

void Controller::releaseOEM() { m_oem.reset(); }

const Group& Controller::getOEMRoot() const {
    // Stands in while no definition is loaded, so callers can ask hasValue() without testing for
    // null first.
    static const Group empty;
    return m_oem ? m_oem->getRoot() : empty;
}

// --- Configuration -------------------------------------------------------------------------

std::unique_ptr<ConfigNode> Controller::openConfiguration() {
    const Group& oem = getOEMRoot();
    if (!oem.hasValue("Settings/RegistryPath")) {
        KX_LOG(Log::llWarning) << "OEM doesn't contain Settings/RegistryPath";
        return nullptr;
    }
    const std::string path = oem.getValue("Settings/RegistryPath").getVariant().getString();
    std::unique_ptr<Configuration::Store> store = Configuration::Store::create(path);
    if (!store) {
        KX_LOG(Log::llError) << "Could not create Windows Registry store for " << path;
        return nullptr;
    }
    // Belongs to the load that follows; a finding from an earlier load must not make the next save
    // set a file aside.
    m_damagedSettingsFound.clear();
    std::unique_ptr<ConfigNode> tree = store->load();
    const std::string location = store->location();
    struct stat info {};
    // A missing file is told apart from an unreadable one by ENOENT. lstat() does not follow
    // links, so a link whose target is gone counts as present and does not take this branch. A
    // store without a location skips the test.
    if (!tree && !location.empty() && ::lstat(location.c_str(), &info) != 0 && errno == ENOENT) {
        // No settings yet: the tree starts empty in memory, and its file is
        // made when the settings are saved. Nothing is made at start-up, when
        // the medium the file would lie on may be one that must not be
        // written (a program knows that only later).
        KX_LOG(Log::llDebug) << "No settings in " << location << " yet";
        return std::make_unique<ConfigNode>();
    }
    if (!tree && store->isDamaged()) {
        // As for a missing file: the tree starts empty in memory. The damaged
        // file stays as it is until the first save sets it aside, when the
        // program knows whether its medium may be written.
        KX_LOG(Log::llWarning) << "The settings in " << location
                               << " are damaged: the defaults are used, and the file is set aside at the first save";
        m_damagedSettingsFound = location;
        return std::make_unique<ConfigNode>();
    }
    if (!tree) {
        // Reached when nothing was loaded, yet the settings are neither known to be missing nor
        // damaged. The store is then opened or created and read once more, and this second load
        // may still return null.
        if (!store->open()) {
            KX_LOG(Log::llError) << "Could not open or create config storage" << path;
            return nullptr;
        }
        tree = store->load();
    }
    return tree;
}

void Controller::loadConfiguration() {
    // Saves and drops the tree in use before the store is read, so changes made in memory are
    // written first and come back with the new tree.
    unloadConfiguration();
    m_configuration = openConfiguration();
    // Sent even if no configuration could be opened, so a handler must be ready for
    // m_configuration being null.
    notifyConfigurationLoaded();
}

bool Controller::saveConfiguration() {
    const Group& oem = getOEMRoot();
    if (!m_configuration || !oem.hasValue("Settings/RegistryPath")) return false;
    const std::string path = oem.getValue("Settings/RegistryPath").getVariant().getString();
    std::unique_ptr<Configuration::Store> store = Configuration::Store::create(path);
    // Tested before the damaged file is touched: while the settings are held, nothing is set aside
    // and nothing is written.
    if (m_configurationHeld) {
        KX_LOG(Log::llWarning) << "The settings are not saved to " << (store ? store->location() : path)
                               << ": held in memory";
        return false;
    }
    // Setting aside has to happen before save(), which would otherwise write to the location of
    // the damaged file. If it fails and the store still reports damage, m_damagedSettingsFound
    // stays set and the next save tries again.
    if (store && !m_damagedSettingsFound.empty()) {
        std::string keptAs;
        if (store->keepDamaged(keptAs)) {
            KX_LOG(Log::llWarning) << "The damaged settings of " << path << " were kept as " << keptAs;
            m_damagedSettingsKeptAs = keptAs;
            m_damagedSettingsFound.clear();
        } else if (!store->isDamaged()) {
            m_damagedSettingsFound.clear();  // replaced meanwhile, or gone
        }
    }
    if (!store || !store->save(*m_configuration)) {
        KX_LOG(Log::llError) << "Could not save the configuration to " << path;
        return false;
    }
    return true;
}

std::string Controller::getConfigurationLocation() const {
    const Group& oem = getOEMRoot();
    if (!oem.hasValue("Settings/RegistryPath")) return std::string();
    // The store is made only to be asked for its location; nothing is loaded or saved.
    std::unique_ptr<Configuration::Store> store =
        Configuration::Store::create(oem.getValue("Settings/RegistryPath").getVariant().getString());
    return store ? store->location() : std::string();
}

void Controller::unloadConfiguration() {
    // Without a tree there is nothing to save, so a repeated call does nothing.
    if (!m_configuration) return;
    saveConfiguration();
    m_configuration.reset();
}

// --- Debug log ------------------------------------------------------------------------------

bool Controller::isDebugLogEnabled() const {
    // A stored value wins over the OEM default, so a stored 0 keeps the log off even if the
    // default is on. getInt() also accepts a text such as "1".
    if (m_configuration && m_configuration->hasValue("DebugLog"))
        return m_configuration->findValue("DebugLog")->getInt() != 0;
    const Group& oem = getOEMRoot();
    if (oem.hasValue("Settings/DebugLogDefault")) return oem.getValue("Settings/DebugLogDefault").getVariant().getBool();
    return false;
}

std::string Controller::getDebugLogFile() const {
    // The stored path is returned as it stands, even if empty; applyDebugLog() takes an empty path
    // as no file. Only the default name is placed in the user's home.
    if (m_configuration && m_configuration->hasValue("DebugLogFile"))
        return m_configuration->findValue("DebugLogFile")->getString();
    const Group& oem = getOEMRoot();
    std::string name = "debug.log";
    if (oem.hasValue("Settings/DefaultDebugLogFileName"))
        name = oem.getValue("Settings/DefaultDebugLogFileName").getVariant().getString();
    std::string path = m_userHomePath + "/" + name;
    Files::normalizePath(path);
    return path;
}

void Controller::removeDebugLogSink() {
    if (!m_debugLog) return;
    // The queue has to let go of the sink before it is deleted at the end of this function, or it
    // would go on using a dead pointer.
    m_logQueue->detach(m_debugLog);
    std::unique_ptr<Log::LogDispatcherFILE> sink(m_debugLog);  // ours again after detach
    m_debugLog = nullptr;
}

void Controller::applyDebugLog() {
    // The switch and the path are settings, so without a configuration the present state of the
    // log is left alone.
    if (!m_configuration) return;
    if (!isDebugLogEnabled()) {
        removeDebugLogSink();
        return;
    }
    const std::string path = getDebugLogFile();
    // Asked with the file let go: what the answer logs (and the line that
    // says the log is held) must not go into a file that may lie where
    // nothing is written. The file, when it may still be written, gets what
    // it missed meanwhile.
    std::unique_ptr<Log::LogDispatcherFILE> writing;
    size_t writtenUpTo = 0;
    if (m_debugLog) {
        // detach() returns how far the file has been written, which resume() needs to continue
        // there without a gap or a repeated entry.
        writtenUpTo = m_logQueue->detach(m_debugLog);
        writing.reset(m_debugLog);
        // Cleared at once, because `writing` owns the sink from here on and an early return must
        // not leave a dangling pointer.
        m_debugLog = nullptr;
    }
    if (!path.empty() && !mayWriteDebugLog(path)) {
        if (writing) {
            // Closing comes before the warning. As m_debugLog is null now, a later call that may
            // write opens the file anew and replays the queue from entry 0.
            writing.reset();
            KX_LOG(Log::llWarning) << "The debug log " << path << " is held: not written for now";
        }
        return;
    }
    // The same file goes on with the same sink, so it is neither reopened nor replayed from the
    // start.
    if (writing && writing->getPath() == path) {
        m_logQueue->resume(writing.get(), writtenUpTo);
        m_debugLog = writing.release();
        return;
    }
    // The path has changed, so the old file is closed before another is opened.
    writing.reset();
    if (path.empty()) return;
    auto sink = std::make_unique<Log::LogDispatcherFILE>(path);
    if (!sink->isOpen()) KX_LOG(Log::llWarning) << "Could not open the debug log " << path;
    // Position 0 hands over everything the queue has kept, so the new file begins with the run's
    // first entry.
    m_logQueue->resume(sink.get(), 0);
    m_debugLog = sink.release();
}

void Controller::setDebugLogEnabled(bool enabled) {
    if (!m_configuration) {
        KX_LOG(Log::llWarning) << "No configuration: the debug log switch is not stored";
        return;
    }
    // Changes only the tree in memory; the store gets it at the next saveConfiguration(). The log
    // itself follows at once through applyDebugLog().
    m_configuration->getValue("DebugLog").setInt(enabled ? 1 : 0);
    applyDebugLog();
}

void Controller::setDebugLogFile(const std::string& path) {
    if (!m_configuration) {
        KX_LOG(Log::llWarning) << "No configuration: the debug log file is not stored";
        return;
    }
    m_configuration->getValue("DebugLogFile").setString(path);
    applyDebugLog();
}

// --- Virtual operations -------------------------------------------------------------------

void Controller::onTranslationsLoaded() { notifyTranslationChanged(); }

void Controller::onLanguageSelected() { notifyTranslationChanged(); }

void Controller::start() {
    // Comes first, since a second instance may end in this call, before it has touched the debug
    // log.
    setupSingleInstance();
    m_started = true;
    // Attaches the file that the constructor left for later. If it is attached already and the
    // path is unchanged, applyDebugLog() just resumes it.
    applyDebugLog();
    logSystemInformation();
}

void Controller::reportFatalError(const std::u16string& message, const std::string& id,
                                  const Translation::Variables& variables) {
    fatalError(Utils::toUTF8(message), id, variables);
    std::exit(1);  // an override must not return either
}

void Controller::fatalError(const std::string& message, const std::string&, const Translation::Variables&) {
    KX_LOG(Log::llError) << message;
    const std::string line = message + "\n";
    // Written and flushed before the display is called, so the message is out even if the display
    // blocks or fails.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (s_fatalErrorDisplay) s_fatalErrorDisplay(message);
    // std::exit() does not unwind the stack, so a controller held in a local variable is not
    // destroyed and its settings are not saved on this way out.
    std::exit(1);
}

void Controller::setFatalErrorDisplay(FatalErrorDisplay display) { s_fatalErrorDisplay = display; }

void Controller::notifyOEMLoaded() { notifyHandlers(&ControllerEventHandler::onOEMLoaded); }

void Controller::notifyTranslationChanged() { notifyHandlers(&ControllerEventHandler::onTranslationChanged); }

void Controller::notifyConfigurationLoaded() { notifyHandlers(&ControllerEventHandler::onConfigurationLoaded); }

void Controller::notifyText(const std::string& text) { notifyHandlersWithText(&ControllerEventHandler::onText, text); }

void Controller::executeCommand(const std::string& command) {
    notifyHandlersWithText(&ControllerEventHandler::onCommand, command);
}

bool Controller::isSingleInstanceEnabled() { return true; }

// --- Free functions -------------------------------------------------------------------------

void reloadOEM() {
    // This and the functions below do nothing while there is no controller, so they may be called
    // before it is made and after it is gone.
    if (Controller::hasController()) Controller::getController()->loadOEM();
}

void reloadTranslations() {
    if (Controller::hasController()) Controller::getController()->loadTranslations();
}

void setDebugLogEnabled(bool enabled) {
    if (Controller::hasController()) Controller::getController()->setDebugLogEnabled(enabled);
}

void setDebugLogFile(const std::string& path) {
    if (Controller::hasController()) Controller::getController()->setDebugLogFile(path);
}

}  // namespace Application
