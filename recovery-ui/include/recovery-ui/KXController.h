#pragma once
// The recovery program's one controller: the product core of the base
// controller plus the windows. It builds the splash and the main window,
// switches the wizard's pages (one page exists at a time; heavy work a page
// needs runs on the next idle event, after the page has been drawn), answers
// the page controllers (PageHost) and starts the card program.
//
// Construction runs the whole start-up; a definition value that is missing
// ends the process through the fatal-error path (message, exit 1). UI thread
// only. The global controller exists from construction to destruction.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/weakref.h>

#include "recovery-app/KXBaseController.h"
#include "recovery-app/PageHost.h"
#include "platform/ShellWatch.h"
#include "recovery-ui/PageChangeDeferral.h"
#include "recovery-ui/GridCellRendererRecorder.h"
#include "recovery-ui/PageKind.h"
#include "recovery-ui/TickGuard.h"

class wxWindow;

namespace Application {
class ShutdownWatch;
}

namespace DiscRec {
class Manager;
}

namespace KXUI {

class BasePage;
class CompanionLauncher;
class OptionsSettings;
class RecorderInfo;
class WindowMain;
class WindowSplash;

class KXController : public KXApp::KXBaseController, public KXApp::PageHost {
public:
    // Builds and starts everything; `start` false leaves start() to the caller (tests).
    KXController(std::string oemFileName, std::string debugBasePath = std::string(), bool start = true);
    ~KXController() override;

    static KXController* get() { return s_controller; }

    // The base start, the companion path and "KXVariant", the splash, the main
    // window with its graphics and texts, the Welcome page; the window shown.
    void start() override;
    void executeCommand(const std::string& command) override;
    // Centres the window over the main window.
    void centreWindow(wxWindow* window) override;
    // The page's timer hook, then the base tick; never inside itself. A scan
    // that ended in the tick is shown by the page's hook at once.
    void onTimer() override;
    // Also runs a tick as soon as the scan thread has ended (the thread wakes
    // the idle handling at its end).
    void onIdle() override;
    void onCategoriesChanged() override;
    void onSaveDirectoryChanged() override;
    void onBrandChanged() override;
    void onDeviceChanged() override;

    // --- Pages ---------------------------------------------------------------------
    // Replaces the current page (-1: none). Asked for while the current page's
    // own code runs, the change waits until that code has returned.
    void showPage(int32_t kind);
    void nextPage();
    void previousPage();
    int32_t getPageKind() const { return m_pageKind; }
    BasePage* getPage() const { return m_page; }
    WindowMain* getMainWindow() const { return m_mainWindow; }
    // The main window is going: nothing refers to it any more.
    void onMainWindowClosed() { m_mainWindow = nullptr; }
    // Brackets a call into the current page (its event handlers, its timer
    // hook): page changes asked for inside wait until the outermost call ends.
    void enterPageCall();
    void leavePageCall();

    // --- PageHost ------------------------------------------------------------------
    void refreshNavigation() override;
    void refreshPageData() override;
    int32_t showMessage(const std::u16string& message, const std::u16string& caption, int32_t flags) override;
    std::u16string translate(const std::string& key) override;
    std::u16string translateWith(const std::string& key, const Translation::Variables& variables) override;
    int32_t getScreenWidth() override;
    // A modal message window over `parent` (null: the top window).
    int32_t showMessage(const std::u16string& message, const std::u16string& caption, int32_t flags,
                        wxWindow* parent);

    // --- Work and windows --------------------------------------------------------------
    // A save thread exists, or a scan thread that is not paused.
    bool isWorking() const;
    // The scan page shows and its search starts at the next idle time.
    bool isScanStartPending() const { return m_pendingStartScan; }
    // On the scan or save page, selected finds not saved yet: closing would
    // discard them.
    bool hasUnsavedFinds() const;
    // Cancels a running scan or save and waits until its thread has ended.
    void stopWorkAndWait();
    // Hides the splash (before any modal window opens).
    void closeSplashWindow();
    bool isSplashShown() const;
    // The options window's view of the settings.
    OptionsSettings& getOptionsSettings();

    // --- Companion program ---------------------------------------------------------------
    // The card program's executable (see CompanionLauncher::locate); empty
    // when it is not there.
    std::string companionExecutable() const;
    bool hasCompanionProgram() const;
    bool launchCompanion();

    // --- Recorders ----------------------------------------------------------------------
    // Rescans the recorder manager and keeps one record per recorder that can
    // write. Done once at start: recorders connected later are not listed.
    // The addresses of "KX_EXTRA_RECORDERS" (separated by ";", such as
    // "stdio:/path/disc.iso") are listed after the drives found; they write at
    // the speed in k/s of "KX_EXTRA_RECORDERS_SPEED" when that is set.
    void refreshRecorderList();
    DiscRec::Manager& getRecorderManager();
    const std::vector<std::unique_ptr<RecorderInfo>>& getRecorders() const { return m_recorders; }
    const RecorderInfoMap& getRecorderMap() const { return m_recorderMap; }
    // The record of `id` in the map, made for a recorder a burn moved to (an
    // image file given for a disc): the listed recorders stay as they are.
    // Null when the manager has no such recorder.
    RecorderInfo* recordOf(const std::string& id);

    // Help and notice links: resolved against the resource folder and opened
    // with the desktop's handler without waiting for the opener's answer. When
    // no browser starts, at once or whenever the opener fails (looked at on
    // the tick), the user is told where the page is.
    void openLink(const std::string& link);
    // Opens "WindowMain.HelpURL" as a link.
    void openHelp();
    // Opens a folder of saved finds with the desktop's file manager without
    // waiting for the opener's answer. When none opens it, at once or whenever
    // the opener fails (looked at on the tick, whatever page shows then), the
    // user is told with its path.
    void openFolder(const std::string& folder);

private:
    // Tells each link or folder whose opener has failed since the last tick.
    void watchOpeners();
    void tellHelpNotOpened(const std::string& address);
    void tellFolderNotOpened(const std::string& folder);
    void runPageChange(int32_t kind);
    void notifyPageChanging(int32_t oldKind, int32_t newKind);
    void notifyPageChanged(int32_t newKind, int32_t oldKind);
    // The fatal message (`message` + `what` logged, text "FatalError.<id>" shown
    // with $(Detail)); ends the process with exit code 1.
    [[noreturn]] void reportStartFailure(const std::string& message, const std::string& id, const std::string& what);

    static KXController* s_controller;

    int32_t m_pageKind = pkNone;
    bool m_pendingRescanDevices = false;
    bool m_pendingStartScan = false;
    bool m_pendingStartSave = false;
    WindowMain* m_mainWindow = nullptr;  // the toolkit's window tree owns both
    BasePage* m_page = nullptr;
    wxWeakRef<WindowSplash> m_splash;
    std::string m_companionPath;
    Platform::ShellWatch m_help;  // Help's openers, until each has answered
    Platform::ShellWatch m_folders;  // the same for folders of saved finds
    PageChangeDeferral m_pageChanges;
    TickGuard m_tickGuard;
    std::unique_ptr<CompanionLauncher> m_companion;
    std::unique_ptr<OptionsSettings> m_optionsSettings;
    std::unique_ptr<DiscRec::Manager> m_recorderManager;
    std::vector<std::unique_ptr<RecorderInfo>> m_recorders;
    RecorderInfoMap m_recorderMap;
    // Records made by recordOf, in the map but not listed.
    std::vector<std::unique_ptr<RecorderInfo>> m_followedRecorders;
    std::unique_ptr<Application::ShutdownWatch> m_shutdownWatch;
};

}  // namespace KXUI
