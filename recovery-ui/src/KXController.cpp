/*
 * Drives the program's windows: it starts them, changes pages, starts scans and saves, and opens
 * help, folders and the companion program. Work reaches it on two paths, the tick in onTimer() and
 * the idle event in onIdle(). Slow work is noted in pending flags and done when idle, after the
 * new page has been built. A page change asked for while a page's own code is running is held back
 * until that code has returned, because the change destroys the page. Messages about failed
 * openers are likewise posted to run after the tick.
 */
#include "recovery-ui/KXController.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "UiText.h"
#include "discrec/LibburnBackend.h"
#include "discrec/Recorder.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"
#include "framework/OEMError.h"
#include "framework/Translation.h"
#include "framework/TranslationManager.h"
#include "gui/ShutdownWatch.h"
#include "recovery-app/ScanThread.h"
#include "recovery-ui/BasePage.h"
#include "recovery-ui/CompanionLauncher.h"
#include "recovery-ui/HelpLink.h"
#include "recovery-ui/KXControllerEventHandler.h"
#include "recovery-ui/OptionsSettings.h"
#include "recovery-ui/PageFactory.h"
#include "recovery-ui/PageNavigation.h"
#include "recovery-ui/RecorderInfo.h"
#include "recovery-ui/WindowMain.h"
#include "recovery-ui/WindowSplash.h"

namespace KXUI {

namespace {

// The options window's view of the controller's settings.
class ControllerOptionsSettings : public OptionsSettings {
public:
    // The controller owns this object, so the reference stays valid for as long as the object
    // exists.
    explicit ControllerOptionsSettings(KXController& controller) : m_controller(controller) {}

    std::set<std::string> getLanguages() const override {
        std::set<std::string> languages;
        if (auto* manager = m_controller.getTranslationManager()) manager->getLanguages(languages);
        return languages;
    }
    Translation::TranslationInfo getLanguageInfo(const std::string& id) const override {
        auto* manager = m_controller.getTranslationManager();
        Translation::Translation* translation = manager != nullptr ? manager->findTranslation(id) : nullptr;
        // An unknown language still gets an entry that carries its id, so the caller has something
        // to show and to select.
        if (translation == nullptr) {
            Translation::TranslationInfo info;
            info.id = id;
            return info;
        }
        Translation::TranslationInfo info = translation->getInfo();
        info.id = id;
        return info;
    }
    std::string getCurrentLanguage() const override {
        auto* manager = m_controller.getTranslationManager();
        return manager != nullptr ? manager->getCurrentLanguageID() : std::string();
    }
    bool isDebugLogEnabled() const override { return m_controller.isDebugLogEnabled(); }
    std::string getDebugLogFile() const override { return m_controller.getDebugLogFile(); }
    bool isDebugLogHeld(const std::string& path) const override { return m_controller.isDebugLogHeldFor(path); }
    void setLanguage(const std::string& id) override { m_controller.setLanguage(id); }
    void setDebugLogEnabled(bool enabled) override { m_controller.setDebugLogEnabled(enabled); }
    void setDebugLogFile(const std::string& path) override { m_controller.setDebugLogFile(path); }

private:
    KXController& m_controller;
};

}  // namespace

KXController* KXController::s_controller = nullptr;

KXController::KXController(std::string oemFileName, std::string debugBasePath, bool startNow)
    : KXBaseController(std::move(oemFileName), std::move(debugBasePath)),
      m_companion(std::make_unique<CompanionLauncher>()),
      m_optionsSettings(std::make_unique<ControllerOptionsSettings>(*this)) {
    // Set before start() runs, because code called from there may already ask for the controller
    // through get().
    s_controller = this;
    setWakeUp(&wxWakeUpIdle);
    m_shutdownWatch = std::make_unique<Application::ShutdownWatch>([this] {
        // A forced close: the window cannot refuse it.
        if (m_mainWindow != nullptr) m_mainWindow->Close(true);
    });
    if (startNow) start();
}

KXController::~KXController() {
    // A later controller may have taken the place, and its pointer must stay.
    if (s_controller == this) s_controller = nullptr;
}

DiscRec::Manager& KXController::getRecorderManager() {
    if (!m_recorderManager) m_recorderManager = std::make_unique<DiscRec::Manager>();
    return *m_recorderManager;
}

// Finds the record of a recorder by id, also when it is missing from the list of writers. Such a
// recorder is looked for after a rescan, and its record is kept in m_followedRecorders, since the
// map holds plain pointers that own nothing. Returns null when the device is not there. The
// pointer is good until the next refreshRecorderList().
RecorderInfo* KXController::recordOf(const std::string& id) {
    if (const auto found = m_recorderMap.find(id); found != m_recorderMap.end()) return found->second;
    DiscRec::Manager& manager = getRecorderManager();
    manager.rescanDevices();
    if (manager.findDevice(id) == nullptr) return nullptr;
    m_followedRecorders.push_back(std::make_unique<RecorderInfo>(manager, id));
    RecorderInfo* record = m_followedRecorders.back().get();
    record->getVariables();
    m_recorderMap[id] = record;
    return record;
}

void KXController::refreshRecorderList() {
    // The map goes first, as it points into the two lists, and the records go before the manager
    // they were made with is replaced below.
    m_recorderMap.clear();
    m_recorders.clear();
    m_followedRecorders.clear();
    if (!DiscRec::isRecordingSupported()) return;
    if (const char* extra = std::getenv("KX_EXTRA_RECORDERS"); extra != nullptr && *extra != 0) {
        std::vector<std::string> addresses;
        std::string text = extra;
        // Splits at semicolons and drops empty parts: "a;;b" gives "a" and "b". The last part has
        // no semicolon after it, so its end is the text's length, and the next start then lies
        // past the end and stops the loop.
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find(';', start), text.size());
            if (end > start) addresses.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // "KX_EXTRA_RECORDERS_SPEED": their write speed in k/s (k = 1000), as a real recorder's.
        const char* speed = std::getenv("KX_EXTRA_RECORDERS_SPEED");
        DiscRec::LibburnBackend::instance().setPseudoDrives(addresses, speed != nullptr ? std::atoi(speed) : 0);
    }
    // A new manager over the back end in use now.
    m_recorderManager = std::make_unique<DiscRec::Manager>();
    DiscRec::Manager& manager = *m_recorderManager;
    manager.rescanDevices();
    for (uint32_t i = 0; i < manager.getDeviceCount(); ++i) {
        DiscRec::Device* device = manager.getDevice(i);
        // The list offers recorders that can write. Others can still get a record through
        // recordOf().
        if (device == nullptr || !device->canWrite()) continue;
        KX_LOG(Log::llDebug) << "Recorder " << device->getId() << " can write";
        m_recorders.push_back(std::make_unique<RecorderInfo>(manager, device->getId()));
        m_recorderMap[device->getId()] = m_recorders.back().get();
    }
}

// The detail goes both into the plain message and into the variables, where a translated text can
// use it.
void KXController::reportStartFailure(const std::string& message, const std::string& id, const std::string& what) {
    Translation::Variables variables;
    Translation::setVariable("Detail", variables, what);
    fatalError(message + what, id, variables);
    std::exit(1);  // not reached: fatalError ends the program
}

void KXController::start() {
    try {
        // The base class starts first, because the definition and the translations are used from
        // here on.
        KXBaseController::start();
        const Group& oem = getOEMRoot();
        m_companionPath = oem.hasValue("Settings/QZMExecutable")
                              ? oem.getValue("Settings/QZMExecutable").getVariant().getString()
                              : std::string();
        // Assigned before any window or page exists, so texts that use the variable see its value
        // from the first translation.
        if (auto* manager = getTranslationManager())
            manager->getGlobalVariables().assign("KXVariant", hasCompanionProgram() ? "Professional" : "Standard");
        registerBuiltPages();
        refreshRecorderList();

        if (WindowSplash::isWanted()) {
            auto* splash = new WindowSplash(wxGetTranslation("WindowSplash"), wxSize(400, 300));
            splash->Centre(wxBOTH);
            splash->Show();
            // The event loop is not free to paint during the start, so the splash is painted at
            // once.
            splash->Update();
            m_splash = splash;
        }

        m_mainWindow = new WindowMain(wxGetTranslation("WindowMain"), wxSize(800, 600));
        showSplash();
        m_mainWindow->applyGraphics();
        m_mainWindow->applyTranslation();
        // The first page is built before the window is shown, so the window does not appear empty.
        showPage(pkWelcome);
        m_mainWindow->Show();
        if (m_splash) m_splash->Raise();
    } catch (const OEM::OEMError& error) {
        // Nothing may leave start() as an exception: a fault in the definition gets a message of
        // its own, and everything else shares the second one.
        reportStartFailure("The program's definition is incomplete: ", "DefinitionIncomplete", error.what());
    } catch (const std::exception& error) {
        reportStartFailure("The program could not start: ", "StartFailed", error.what());
    } catch (...) {
        reportStartFailure("The program could not start: ", "StartFailed", "unknown failure");
    }
}

void KXController::executeCommand(const std::string& command) {
    if (command == "Mount") {
        // Just noted here; the rescan itself runs in onIdle(). On other pages the command has no
        // effect, as entering the device page rescans anyway.
        if (m_pageKind == pkDevice && m_page != nullptr) m_pendingRescanDevices = true;
    } else if (command == "ReloadOEM") {
        // Definition and texts are loaded before anything is redrawn from them, first the main
        // window and then the page.
        loadOEM();
        loadTranslations();
        if (m_mainWindow != nullptr) {
            m_mainWindow->applyGraphics();
            m_mainWindow->applyTranslation();
            m_mainWindow->updateNavigation();
        }
        if (m_page != nullptr) {
            m_page->applyGraphics();
            m_page->applyTranslation();
            m_page->refreshData();
            m_page->updateState();
        }
    }
}

void KXController::centreWindow(wxWindow* window) {
    if (m_mainWindow == nullptr || window == nullptr) return;
    const wxRect main = m_mainWindow->GetRect();
    const wxSize size = window->GetSize();
    // Puts the window's centre on the main window's: with main at x 100 and 800 wide, a window 400
    // wide goes to 100 + 400 - 200 = 300.
    window->Move(main.x + main.width / 2 - size.x / 2, main.y + main.height / 2 - size.y / 2);
}

// --- Pages -------------------------------------------------------------------------

void KXController::enterPageCall() {
    // Pairs with leavePageCall(). Between the two a page's code is running, and showPage() must
    // not destroy that page.
    m_pageChanges.enter();
}

void KXController::leavePageCall() {
    if (std::optional<int32_t> kind = m_pageChanges.leave()) {
        // The page's handler is still on the stack: change once it has returned.
        const int32_t next = *kind;
        if (wxTheApp != nullptr) {
            // The controller may be gone by the time this runs, so it is asked for again rather
            // than captured.
            wxTheApp->CallAfter([next] {
                if (KXController* controller = KXController::get()) controller->showPage(next);
            });
        }
    }
}

void KXController::showPage(int32_t kind) {
    if (kind == m_pageKind) return;
    // False means that the change cannot run now; leavePageCall() or the tick picks it up later.
    if (!m_pageChanges.request(kind)) return;
    runPageChange(kind);
}

void KXController::runPageChange(int32_t kind) {
    // Replaces the page in a fixed order: listeners hear of the change while the old page still
    // exists, the old page goes, the new one is built and styled, and listeners hear of it again
    // once it is in place. Without a main window just the kind is changed.
    const int32_t oldKind = m_pageKind;
    notifyPageChanging(oldKind, kind);
    m_pageKind = kind;
    if (m_page != nullptr) {
        BasePage* old = m_page;
        // Cleared before the old page is taken down, so anything called meanwhile finds no page
        // instead of one being destroyed.
        m_page = nullptr;
        if (m_mainWindow != nullptr) m_mainWindow->detachPage(old);
        old->Destroy();
    }
    if (m_mainWindow == nullptr) return;
    wxWindow* panel = m_mainWindow->getPagePanel();
    // Holds back painting until Thaw(), so the half-built page is not seen.
    panel->Freeze();
    m_page = makePage(kind, panel);
    // These three are left to onIdle(), so the page is in place before the rescan, scan or save
    // begins.
    if (kind == pkDevice) m_pendingRescanDevices = true;
    if (kind == pkScan) m_pendingStartScan = true;
    if (kind == pkSave) m_pendingStartSave = true;
    if (m_page != nullptr) {
        m_page->applyGraphics();
        m_page->applyTranslation();
        m_mainWindow->attachPage(m_page);
    }
    m_mainWindow->updateNavigation();
    if (m_page != nullptr) {
        m_page->updateState();
        m_page->refreshData();
    }
    panel->Thaw();
    m_mainWindow->refreshHeader();
    m_mainWindow->focusPage(m_page);
    KX_LOG(Log::llDebug) << "Page shown: " << kind;
    notifyPageChanged(kind, oldKind);
}

void KXController::nextPage() {
    // Without a page nothing objects to moving on.
    const NavigationStep step = nextStep(m_pageKind, m_page == nullptr || m_page->canGoNext());
    if (step.action == NavigationStep::show) showPage(step.kind);
    // An ordinary close, which the window may still refuse, unlike the forced one on shutdown.
    if (step.action == NavigationStep::closeWindow && m_mainWindow != nullptr) m_mainWindow->Close(false);
}

void KXController::previousPage() {
    const NavigationStep step = previousStep(m_pageKind, m_page == nullptr || m_page->canGoBack());
    if (step.action == NavigationStep::show) showPage(step.kind);
}

void KXController::notifyPageChanging(int32_t oldKind, int32_t newKind) {
    notifyEach([&](Application::ControllerEventHandler& handler) {
        // Handlers of the general type can be registered too, and they are passed over.
        if (auto* listener = dynamic_cast<KXControllerEventHandler*>(&handler)) listener->onPageChanging(oldKind, newKind);
    });
}

void KXController::notifyPageChanged(int32_t newKind, int32_t oldKind) {
    notifyEach([&](Application::ControllerEventHandler& handler) {
        if (auto* listener = dynamic_cast<KXControllerEventHandler*>(&handler)) listener->onPageChanged(newKind, oldKind);
    });
}

// --- Tick and idle ----------------------------------------------------------------------

void KXController::onTimer() {
    m_tickGuard.run([this] {
        // Gives the page its tick. A change of page requested during it can follow directly,
        // because the page's handler has returned by then.
        auto pageTimer = [this] {
            if (m_page == nullptr) return;
            m_pageChanges.enter();
            m_page->onTimer();
            if (std::optional<int32_t> kind = m_pageChanges.leave()) showPage(*kind);
        };
        pageTimer();
        // Remembered because the base class's tick may end the scan thread. If it does, the page
        // gets a second tick right away and can show the end without waiting for the next one.
        const bool scanning = getScanThread() != nullptr;
        KXBaseController::onTimer();
        if (scanning && getScanThread() == nullptr) pageTimer();
        m_companion->poll();
        // Polled on every tick, as an opener can fail well after open() has returned true.
        watchOpeners();
    });
}

void KXController::onIdle() {
    // A thread about to end is dealt with here instead of at the next timer tick.
    if (KXApp::ScanThread* thread = getScanThread(); thread != nullptr && thread->isEnding()) {
        if (thread->isRunning())
            wxWakeUpIdle();  // returning from its last step: look again
        else
            onTimer();
    }
    notifyEach([](Application::ControllerEventHandler& handler) {
        if (auto* listener = dynamic_cast<KXControllerEventHandler*>(&handler)) listener->onIdle();
    });
    if (m_pendingRescanDevices) {
        // Cleared before the work, so an idle event that arrives during the rescan does not start
        // another.
        m_pendingRescanDevices = false;
        wxBusyCursor wait;
        rescanDevices();
        // The rescan is done in any case, but the list is refreshed only if the device page is
        // still the one shown.
        if (m_pageKind == pkDevice && m_page != nullptr) m_page->refreshDeviceList();
    }
    if (m_pendingStartScan) {
        m_pendingStartScan = false;
        // The page may have been left since the flag was set, and the start is then dropped.
        if (m_pageKind == pkScan && m_page != nullptr) m_page->createScanController();
        refreshNavigation();
    }
    if (m_pendingStartSave) {
        m_pendingStartSave = false;
        // As for the scan: without the save page there is nothing to start, and the flag stays
        // cleared.
        if (m_pageKind == pkSave && m_page != nullptr) m_page->createSaveController();
        refreshNavigation();
    }
}

void KXController::onCategoriesChanged() {
    refreshNavigation();
}

void KXController::onSaveDirectoryChanged() {
    refreshNavigation();
    refreshPageData();
}

void KXController::onBrandChanged() {
    refreshNavigation();
    refreshPageData();
}

void KXController::onDeviceChanged() {
    refreshNavigation();
    refreshPageData();
}

// --- PageHost -----------------------------------------------------------------------------

void KXController::refreshNavigation() {
    if (m_mainWindow != nullptr) m_mainWindow->updateNavigation();
    // Both are needed: the main window has its navigation, and the page has a state of its own
    // that depends on the same settings.
    if (m_page != nullptr) m_page->updateState();
}

void KXController::refreshPageData() {
    if (m_page != nullptr) m_page->refreshData();
}

int32_t KXController::showMessage(const std::u16string& message, const std::u16string& caption, int32_t flags) {
    return showMessage(message, caption, flags, wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
}

std::u16string KXController::translate(const std::string& key) {
    return Application::Controller::translate(key, Translation::Variables());
}

std::u16string KXController::translateWith(const std::string& key, const Translation::Variables& variables) {
    return Application::Controller::translate(key, variables);
}

int32_t KXController::getScreenWidth() {
    return wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
}

// --- Work and windows --------------------------------------------------------------------------

bool KXController::isWorking() const {
    // A paused scan does not count as work, but a save thread does, paused or not.
    return hasSaveThread() || (hasScanThread() && !isScanPaused());
}

bool KXController::hasUnsavedFinds() const {
    // Finds count as unsaved just on the scan and save pages; on other pages the answer is false
    // without counting.
    return (m_pageKind == pkScan || m_pageKind == pkSave) && countUnsaved() > 0;
}

void KXController::stopWorkAndWait() {
    if (hasScanThread()) {
        // Cancel comes before resume: a paused thread has to run on to notice the request, and in
        // this order it does not take up its work again first.
        cancelScan();
        resumeScan();
    }
    if (hasSaveThread()) {
        cancelSaving();
        resumeSaving();
    }
    // The tick drains the threads' events and ends them once they have stopped.
    while (isBusy()) {
        // The base class's tick is called directly, so the page gets no ticks and no openers are
        // polled while waiting. The short sleep keeps the loop from taking a whole processor.
        KXBaseController::onTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void KXController::closeSplashWindow() {
    // There can be two splash windows, this one and the base class's, and both have to go.
    if (m_splash) m_splash->Hide();
    closeSplash();
}

bool KXController::isSplashShown() const {
    return (m_splash && m_splash->IsShown()) || getSplashFrame() != nullptr;
}

OptionsSettings& KXController::getOptionsSettings() {
    return *m_optionsSettings;
}

// --- Companion program and links ------------------------------------------------------------------

std::string KXController::companionExecutable() const {
    // Looks for the configured name with findFile() first and leaves the rest to locate(), which
    // also gets this program's own path and PATH. An empty result means that no companion is
    // configured or found.
    if (m_companionPath.empty()) return std::string();
    const std::string found = findFile(m_companionPath);
    if (!found.empty()) return found;
    const char* path = std::getenv("PATH");
    // getenv() gives null for an unset PATH, which must not reach a string.
    return CompanionLauncher::locate(m_companionPath, getApplicationExecutablePath(), path != nullptr ? path : "");
}

bool KXController::hasCompanionProgram() const { return !companionExecutable().empty(); }

bool KXController::launchCompanion() {
    const std::string executable = companionExecutable();
    if (executable.empty()) return false;
    // It reads its definition and texts from its own folder.
    const std::string folder = std::filesystem::path(executable).parent_path().string();
    KX_LOG(Log::llWarning) << "Opening " << executable << " in " << folder;
    return m_companion->launch(executable, folder);
}

void KXController::openLink(const std::string& link) {
    const std::string address = resolveLink(link, getApplicationResourcePath());
    KX_LOG(Log::llWarning) << "Attempting to open " << address;
    // An empty link is reported as not opened without trying. Failures that show up later come
    // through watchOpeners().
    if (link.empty() || !m_help.open(address, std::string())) tellHelpNotOpened(address);
}

// The address is a translated text, so each language can lead to its own help.
void KXController::openHelp() { openLink(Utils::toUTF8(translate("WindowMain.HelpURL"))); }

void KXController::openFolder(const std::string& folder) {
    if (!m_folders.open(folder, std::string())) tellFolderNotOpened(folder);
}

void KXController::watchOpeners() {
    // Not inside the tick: the message's own loop runs the ticks on.
    for (const std::string& address : m_help.takeFailures()) {
        wxTheApp->CallAfter([address] {
            // The address is captured by copy, because the list of failures is gone when this
            // runs, and the controller is looked up again in case it is gone too.
            if (KXController* controller = KXController::get()) controller->tellHelpNotOpened(address);
        });
    }
    for (const std::string& folder : m_folders.takeFailures()) {
        wxTheApp->CallAfter([folder] {
            if (KXController* controller = KXController::get()) controller->tellFolderNotOpened(folder);
        });
    }
}

void KXController::tellHelpNotOpened(const std::string& address) {
    KX_LOG(Log::llWarning) << "No browser opened " << address;
    Translation::Variables variables;
    Translation::setVariable("HelpAddress", variables, address);
    // Naming the address lets the user open it by hand.
    showMessage(translateWith("WindowMain.HelpNotOpenedMessage", variables), translate("WindowMain.HelpNotOpenedTitle"),
                0x4, m_mainWindow);
}

void KXController::tellFolderNotOpened(const std::string& folder) {
    KX_LOG(Log::llWarning) << "Could not open the scan folder " << folder;
    Translation::Variables variables;
    variables.assign("Folder", folder);
    showMessage(translateWith("PageCompleted.OpenFailedMessage", variables), translate("PageCompleted.OpenFailedTitle"),
                0x4, m_mainWindow);
}

}  // namespace KXUI
