#pragma once
// The application controller of a windowed program, the base of each program's
// own controller. Adds the timer tick that drives all user-interface work (50 ms
// unless the program sets another period), the application's idle hook, the
// splash of the OEM tree ("UI/Config/Splash/...", "UI/Graphics/Splash"), the
// fatal-error message box, the placement of windows, splitter sashes and list
// columns in the user configuration ("Windows/" + name + "/..."), the named
// styles of "UI/Styles", and key sequences that deliver commands.
//
// Construct the toolkit's application object first; everything here runs on the
// main thread. The global GUI controller exists from the end of construction to
// the start of destruction.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>

#include "framework/Controller.h"
#include "gui/KeySequences.h"

class Group;
class wxFrame;
class wxListCtrl;
class wxSplitterWindow;
class wxTimer;
class wxTopLevelWindow;
class wxEvent;
class wxWindow;

namespace Application {

class GUIControllerWXEventHandler;
class NormalPlacementTracker;

class GUIController : public Controller {
public:
    // Shows the fatal-error box; (text, caption). Replaceable for tests.
    using FatalErrorPresenter = std::function<void(const wxString& text, const wxString& caption)>;

    explicit GUIController(std::string oemFileName, std::string debugBasePath = std::string());
    ~GUIController() override;

    // The base start (a later instance ends there), a warning when the settings
    // were found damaged, then the tick timer (50 ms, repeating) and the idle hook.
    void start() override;
    // A later start of the program: the base notification, then every shown
    // window comes to the front, un-minimised, in the order they were made (a
    // dialog stays above its parent).
    void onSecondaryInstance() override;
    [[noreturn]] void reportFatalError(const std::u16string& message, const std::string& id,
                                       const Translation::Variables& variables) override;
    // Logs, writes the message to standard error, shows the message box (the
    // translation of "FatalError." + id when there is one, else the message)
    // and ends the process with exit code 1.
    [[noreturn]] void fatalError(const std::string& message, const std::string& id,
                                 const Translation::Variables& variables) override;
    void notifyOEMLoaded() override;
    void notifyTranslationChanged() override;

    // Does nothing; a program's controller may centre a window over its main window.
    virtual void centreWindow(wxWindow* window);
    // Named styles; see GUIStyles.
    virtual const Group& getStyles() const;
    virtual void applyStyle(wxWindow* window, const std::string& style);
    virtual wxColour getBackgroundColor(const std::string& style);
    virtual wxColour getTextColor(const std::string& style);
    virtual wxColour getBorderColor(const std::string& style);
    virtual wxFont getFont(const std::string& style);
    // The tick: the splash shown once, the single-instance poll, the splash
    // closed at its deadline, then every GUI listener's onTimer.
    virtual void onTimer();
    // Does nothing; a program's controller overrides it.
    virtual void onIdle();

    // Adds or replaces the key sequence that delivers `command` (see KeySequences).
    void registerKeySequence(const std::string& command, std::vector<KeySequences::Stroke> strokes);
    // For the application's event filter: a key-down advances the registered
    // sequences; one that completes runs executeCommand with its command and
    // the key goes no further (1). Every other event, and a key that completes
    // nothing, answers -1: the toolkit processes it as usual.
    int filterKeyEvent(wxEvent& event);

    void applyForcedFontName(wxFont& font);
    void setTimerInterval(int milliseconds);
    // onTimer of every registered GUIControllerEventHandler; other listeners are skipped.
    void notifyTimer();
    void showSplash();
    void closeSplash();
    wxFrame* getSplashFrame() const { return m_splashFrame; }
    bool isTimerRunning() const;
    int getTimerInterval() const;

    // The window's normal (restored) rectangle as "X", "Y", "W", "H"; nothing
    // without a configuration tree or when the rectangle is not known.
    void saveWindowPlacement(wxTopLevelWindow* window, const std::string& name);
    // Only when all four are stored: the position, and the size when the
    // window has a resizable border; a rectangle whose title bar would lie
    // off every display is centred on one instead (see DisplayFit). A window
    // manager's own placement when the window is first shown is undone.
    void restoreWindowPlacement(wxTopLevelWindow* window, const std::string& name);
    void saveSashPosition(wxSplitterWindow* splitter, const std::string& name);
    void restoreSashPosition(wxSplitterWindow* splitter, const std::string& name);
    void saveColumnWidths(wxListCtrl* list, const std::string& name);
    void restoreColumnWidths(wxListCtrl* list, const std::string& name);

    static GUIController* getGUIController() { return s_guiController; }
    // Returns the previous presenter; an empty one brings the message box back.
    static FatalErrorPresenter setFatalErrorPresenter(FatalErrorPresenter presenter);

private:
    void storeInt(const std::string& path, int32_t value);

    static GUIController* s_guiController;

    std::unique_ptr<GUIControllerWXEventHandler> m_eventBridge;
    std::unique_ptr<wxTimer> m_timer;
    std::unique_ptr<NormalPlacementTracker> m_placements;
    bool m_splashShown = false;
    bool m_splashAutoClose = false;
    uint64_t m_splashDeadline = 0;
    wxFrame* m_splashFrame = nullptr;  // a toolkit window: the toolkit deletes it
    bool m_idleBound = false;
    KeySequences m_keySequences;
};

}  // namespace Application
