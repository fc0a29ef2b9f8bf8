/*
 * Puts the wxWidgets side onto the Controller base class. Timer and idle events arrive through an
 * event bridge that start() binds, so no tick is handled before then. Each tick shows the splash
 * if it is due, polls for a second instance, closes an expired splash and then informs the tick
 * listeners. Fatal errors are logged, printed and shown, and then end the process. Style questions
 * go to GUIStyles objects made for one call, and window geometry is kept in the configuration
 * under keys that begin with "Windows/".
 */
#include "gui/GUIController.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
// After wx/msgdlg.h, which it builds on.
#include <wx/generic/msgdlgg.h>

#include "framework/ConfigNode.h"
#include "framework/ConfigValue.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/TimeUtils.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "gui/DisplayFit.h"
#include "gui/GUIControllerEventHandler.h"
#include "gui/GUIControllerWXEventHandler.h"
#include "gui/GUIStyles.h"
#include "gui/MappedPlacement.h"
#include "gui/NormalPlacementTracker.h"
#include "gui/ShutdownWatch.h"
#include "widgets/SkinReaders.h"
#include "widgets/TextWrap.h"

namespace Application {

namespace {

// Also the grain of the splash's closing time, which is only checked on a tick.
constexpr int kTickMilliseconds = 50;
constexpr wxWindowID kSplashId = 12345;
constexpr wxWindowID kStaticId = 5105;

// Held in a function so that it is constructed on first use, even while other statics are still
// being initialised. An empty function means that the built-in box is used.
GUIController::FatalErrorPresenter& presenter() {
    static GUIController::FatalErrorPresenter s_presenter;
    return s_presenter;
}

std::string windowKey(const std::string& name, const std::string& value) {
    return "Windows/" + name + "/" + value;
}

// Pads to two digits: column 3 of "Main" gives "Windows/Main/Column03", column 100 gives
// "Column100". The buffer has room for any int.
std::string columnKey(const std::string& name, int column) {
    char text[24];
    std::snprintf(text, sizeof text, "Column%02i", column);
    return windowKey(name, text);
}

wxString toWx(const std::u16string& text) {
    return wxString::FromUTF8(Utils::toUTF8(text));
}

// The box does not wrap its text: lines as wide as a desktop's box gives them,
// a long path broken at its separators.
wxString wrapped(const wxString& text) {
    constexpr int kWidth = 560;
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // Widths are cumulative: entry i is the width of the line's first i + 1 characters, measured
    // in the font selected above.
    const auto extents = [&dc](const wxString& line) {
        wxArrayInt widths;
        dc.GetPartialTextExtents(line, widths);
        return std::vector<int>(widths.begin(), widths.end());
    };
    wxString out;
    for (const wxString& line : WXUtils::wrapText(text, kWidth, true, extents)) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

// A message box of the toolkit's own: it runs a modal loop that a shutdown
// watch can end when a logout's signal arrives (the desktop's own box cannot
// be ended so).
void showBox(const wxString& text, const wxString& caption, long icon) {
    wxGenericMessageDialog box(nullptr, wrapped(text), caption, wxOK | wxCENTRE | icon);
    box.ShowModal();
}

void showFatalError(const wxString& text, const wxString& caption) {
    // A presenter replaces the box entirely, so no modal loop and no shutdown watch are started
    // here.
    if (presenter()) {
        presenter()(text, caption);
        return;
    }
    // The program's own watch may not exist yet; the program ends after the
    // box either way.
    const ShutdownWatch watch(nullptr);
    // The watch has no callback, so a shutdown request merely cancels this box and control returns
    // to the caller.
    showBox(text, caption, wxICON_ERROR);
}

// A failure while the controller is constructed (its definition, its texts)
// reaches the base class only: shown in the box too once the toolkit runs.
void showStartFailure(const std::string& message) {
    if (wxTheApp != nullptr) showFatalError(wxString::FromUTF8(message), "Fatal Error");
}

// The comma expression installs the hook as a side effect of initialising this constant, so it is
// in place before a controller is constructed in main. Nothing reads the constant itself.
[[maybe_unused]] const bool kStartFailuresShown = (Controller::setFatalErrorDisplay(&showStartFailure), true);

}  // namespace

// The controller constructed last, not owned; null again once that one is destroyed.
GUIController* GUIController::s_guiController = nullptr;

// The timer gets the bridge as its owner, so the bridge must exist first. Members are initialised
// in the order the header declares them, not in the order written here: keep m_eventBridge ahead
// of m_timer there.
GUIController::GUIController(std::string oemFileName, std::string debugBasePath)
    : Controller(std::move(oemFileName), std::move(debugBasePath)),
      m_eventBridge(std::make_unique<GUIControllerWXEventHandler>(*this)),
      m_timer(std::make_unique<wxTimer>(m_eventBridge.get())),
      m_placements(std::make_unique<NormalPlacementTracker>()) {
    s_guiController = this;
}

GUIController::~GUIController() {
    // Compared first, so that destroying an older controller does not clear the entry of a newer
    // one.
    if (s_guiController == this) s_guiController = nullptr;
    m_timer->Stop();
    m_eventBridge->Unbind(wxEVT_TIMER, &GUIControllerWXEventHandler::onTimerEvent, m_eventBridge.get());
    // This binding lives in the application object and would otherwise call a bridge that is gone.
    // The application may itself have ended before the controller.
    if (m_idleBound && wxTheApp != nullptr)
        wxTheApp->Unbind(wxEVT_IDLE, &GUIControllerWXEventHandler::onIdleEvent, m_eventBridge.get());
}

// The warning box runs an event loop of its own. It comes before the timer is bound, so no splash
// appears and no listener is ticked beneath it.
void GUIController::start() {
    Controller::start();
    if (!getDamagedSettingsFound().empty()) {
        Translation::Variables variables;
        Translation::setVariable("File", variables, getDamagedSettingsFound());
        // The program's watch ends the box on a logout and then closes the
        // main window, made by then.
        showBox(toWx(translate("SettingsDamaged.Text", variables)), toWx(translate("SettingsDamaged.Caption", variables)),
                wxICON_WARNING);
    }
    m_eventBridge->Bind(wxEVT_TIMER, &GUIControllerWXEventHandler::onTimerEvent, m_eventBridge.get());
    m_timer->Start(kTickMilliseconds, wxTIMER_CONTINUOUS);
    // The flag keeps a second start() from binding the idle handler twice, and tells the
    // destructor whether there is a binding to remove.
    if (wxTheApp != nullptr && !m_idleBound) {
        wxTheApp->Bind(wxEVT_IDLE, &GUIControllerWXEventHandler::onIdleEvent, m_eventBridge.get());
        m_idleBound = true;
    }
}

// Brings the running program's visible windows to the front. Hidden windows stay hidden, and those
// already being deleted are left alone.
void GUIController::onSecondaryInstance() {
    Controller::onSecondaryInstance();
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        if (top == nullptr || !top->IsShown() || top->IsBeingDeleted()) continue;
        // Restored first, since raising alone does not bring back a minimized window.
        if (top->IsIconized()) top->Iconize(false);
        top->Raise();
    }
}

// Also starts a timer that was not running.
void GUIController::setTimerInterval(int milliseconds) {
    m_timer->Stop();
    m_timer->Start(milliseconds, wxTIMER_CONTINUOUS);
}

bool GUIController::isTimerRunning() const {
    return m_timer->IsRunning();
}

int GUIController::getTimerInterval() const {
    return m_timer->GetInterval();
}

void GUIController::reportFatalError(const std::u16string& message, const std::string& id,
                                     const Translation::Variables& variables) {
    fatalError(Utils::toUTF8(message), id, variables);
    std::exit(1);  // also when a program's override returns
}

// The message is logged and flushed to stderr before the box opens, so it is on record even if the
// box cannot be shown. Those two always get the untranslated message.
void GUIController::fatalError(const std::string& message, const std::string& id,
                               const Translation::Variables& variables) {
    KX_LOG(Log::llError) << message;
    const std::string line = message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    wxString text = wxString::FromUTF8(message);
    wxString caption = "Fatal Error";
    if (hasTranslationManager()) {
        // An id "NoDisk" is looked up as "FatalError.NoDisk"; without an id or a matching text the
        // box shows the plain message.
        if (!id.empty() && hasTranslation("FatalError." + id)) text = toWx(translate("FatalError." + id, variables));
        if (hasTranslation("FatalError.Caption")) caption = toWx(translate("FatalError.Caption", variables));
    }
    showFatalError(text, caption);
    // Runs the static destructors but does not unwind the stack: local objects of the callers are
    // not destroyed.
    std::exit(1);
}

// Hands back the previous presenter so that a caller can reinstate it later. Passing an empty one
// brings back the built-in box.
GUIController::FatalErrorPresenter GUIController::setFatalErrorPresenter(FatalErrorPresenter replacement) {
    return std::exchange(presenter(), std::move(replacement));
}

void GUIController::notifyOEMLoaded() {
    Controller::notifyOEMLoaded();
}

void GUIController::notifyTranslationChanged() {
    Controller::notifyTranslationChanged();
}

void GUIController::registerKeySequence(const std::string& command, std::vector<KeySequences::Stroke> strokes) {
    m_keySequences.add(command, std::move(strokes));
}

// Returning -1 lets the event go on to its window. Only the key press that completes a sequence is
// swallowed: the first stroke of a two-stroke sequence still reaches the focused control.
int GUIController::filterKeyEvent(wxEvent& event) {
    if (event.GetEventType() != wxEVT_KEY_DOWN) return -1;
    auto* key = dynamic_cast<wxKeyEvent*>(&event);
    if (key == nullptr) return -1;
    const std::vector<std::string> commands = m_keySequences.advance(key->GetModifiers(), key->GetKeyCode());
    // The commands are a copy, so one that registers or removes a key sequence does not disturb
    // this loop.
    for (const std::string& command : commands) executeCommand(command);
    return commands.empty() ? -1 : wxEventFilter::Event_Processed;
}

// Does nothing here; showSplash calls it between its own centring and Show.
void GUIController::centreWindow(wxWindow*) {}

void GUIController::onIdle() {}

// While the splash is not enabled m_splashShown stays false, so showSplash looks at the setting
// again on each tick. The deadline counts only while a splash is open and set to close by itself.
void GUIController::onTimer() {
    if (!m_splashShown) showSplash();
    pollSingleInstance();
    if (m_splashFrame != nullptr && m_splashAutoClose && Utils::nowMicroseconds() >= m_splashDeadline) closeSplash();
    notifyTimer();
}

void GUIController::notifyTimer() {
    notifyEach([](ControllerEventHandler& handler) {
        // Handlers that do not implement the GUI interface are passed over.
        if (auto* listener = dynamic_cast<GUIControllerEventHandler*>(&handler)) listener->onTimer();
    });
}

void GUIController::showSplash() {
    const Group& oem = getOEMRoot();
    if (m_splashShown || !oem.hasValue("UI/Config/Splash/Enabled")) return;
    const Variant& enabled = oem.getValue("UI/Config/Splash/Enabled").getVariant();
    // Anything but a boolean true counts as disabled.
    if (enabled.getType() != vtBool || !enabled.getBool()) return;
    // Set before the window is built, so that the splash appears at most once per controller.
    m_splashShown = true;

    m_splashFrame = new wxFrame(nullptr, kSplashId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxBORDER_NONE | wxSTAY_ON_TOP, "frame");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* bitmap = new wxStaticBitmap(m_splashFrame, kStaticId, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                      "staticBitmap");
    sizer->Add(bitmap, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    m_splashFrame->SetSizer(sizer);
    // The bitmap must be in place before Fit, which sizes the frame around it, and the frame needs
    // its final size before it is centred.
    bitmap->SetBitmap(WXUtils::loadBitmap(oem.getValue("UI/Graphics/Splash")));
    m_splashFrame->Fit();
    m_splashFrame->Centre(wxBOTH);
    centreWindow(m_splashFrame);
    m_splashFrame->Show();

    const Variant& autoClose = oem.getValue("UI/Config/Splash/AutoClose").getVariant();
    m_splashAutoClose = autoClose.getType() == vtBool && autoClose.getBool();
    if (m_splashAutoClose) {
        const Variant& seconds = oem.getValue("UI/Config/Splash/DisplayTime").getVariant();
        // A display time that is not an integer becomes -1, which puts the deadline a second in
        // the past: the check in onTimer then closes the splash within the same tick.
        const int64_t displayTime = seconds.getType() == vtInt32 ? seconds.getInt() : -1;
        const int64_t nowMs = static_cast<int64_t>(Utils::nowMicroseconds() / 1000);
        // Worked in milliseconds and stored in microseconds: at 5,000,000 with a display time of 3
        // this is (5000 + 3000) * 1000 = 8,000,000. A negative sum is raised to 0, as it would
        // become a huge number once unsigned.
        m_splashDeadline = static_cast<uint64_t>(std::max<int64_t>(nowMs + displayTime * 1000, 0) * 1000);
    }
}

void GUIController::closeSplash() {
    if (m_splashFrame == nullptr) return;
    m_splashFrame->Hide();
    // Destroy deletes a top-level window later, from the event loop, hence the Hide for an
    // immediate effect. The pointer is cleared so that later ticks do not touch the frame.
    m_splashFrame->Destroy();
    m_splashFrame = nullptr;
}

const Group& GUIController::getStyles() const {
    // No translation lookup is passed: finding the group takes the OEM tree alone.
    return GUIStyles(getOEMRoot(), {}).getStyles();
}

namespace {
// The lookup holds a reference to the controller, so the result must not outlive it; the callers
// below use it within one expression. Being made anew each time, it sees the current translation.
GUIStyles stylesOf(Controller& controller) {
    return GUIStyles(controller.getOEMRoot(), [&controller](const std::string& id, std::string& text) {
        // The text stays untouched here, and GUIStyles skips a name left empty.
        if (!controller.hasTranslation(id)) return false;
        text = Utils::toUTF8(controller.translate(id, Translation::Variables()));
        return true;
    });
}
}  // namespace

void GUIController::applyStyle(wxWindow* window, const std::string& style) {
    stylesOf(*this).applyStyle(*window, style);
}

wxColour GUIController::getBackgroundColor(const std::string& style) {
    return stylesOf(*this).getBackgroundColor(style);
}

wxColour GUIController::getTextColor(const std::string& style) {
    return stylesOf(*this).getTextColor(style);
}

wxColour GUIController::getBorderColor(const std::string& style) {
    return stylesOf(*this).getBorderColor(style);
}

wxFont GUIController::getFont(const std::string& style) {
    return stylesOf(*this).getFont(style);
}

void GUIController::applyForcedFontName(wxFont& font) {
    stylesOf(*this).applyForcedFontName(font);
}

void GUIController::storeInt(const std::string& path, int32_t value) {
    // Without a configuration the value is dropped silently.
    if (ConfigNode* configuration = getConfiguration()) configuration->getValue(path).setInt(value);
}

// Stores the rectangle the window has when neither maximized nor minimized. If none is known,
// nothing is written and earlier values remain.
void GUIController::saveWindowPlacement(wxTopLevelWindow* window, const std::string& name) {
    wxRect rect;
    if (getConfiguration() == nullptr || !m_placements->getNormalRect(*window, rect)) return;
    storeInt(windowKey(name, "X"), rect.x);
    storeInt(windowKey(name, "Y"), rect.y);
    storeInt(windowKey(name, "W"), rect.width);
    storeInt(windowKey(name, "H"), rect.height);
}

// All or nothing: if one of the four values is missing, the window is left as it is. Call this
// before the window is shown, because the guard set up at the end starts working with the show
// event.
void GUIController::restoreWindowPlacement(wxTopLevelWindow* window, const std::string& name) {
    for (const char* value : {"X", "Y", "W", "H"}) {
        if (!hasConfigInt(windowKey(name, value))) return;
    }
    const int x = getConfigInt(windowKey(name, "X"), 0);
    const int y = getConfigInt(windowKey(name, "Y"), 0);
    const int w = getConfigInt(windowKey(name, "W"), 0);
    const int h = getConfigInt(windowKey(name, "H"), 0);
    window->Move(x, y);
    // A window that cannot be resized takes only its position from the configuration.
    if (window->GetWindowStyleFlag() & wxRESIZE_BORDER) window->SetSize(w, h);
    // A placement stored on a display that is gone is moved onto one.
    std::vector<Rect> displays;
    for (unsigned index = 0; index < wxDisplay::GetCount(); ++index) {
        const wxRect area = wxDisplay(index).GetClientArea();
        displays.push_back({area.x, area.y, area.width, area.height});
    }
    // Read back from the window rather than taken from w and h, which a window of fixed size has
    // not adopted.
    const wxRect rect = window->GetRect();
    const Rect placed = fitOntoDisplays({rect.x, rect.y, rect.width, rect.height}, displays);
    if (placed != Rect{rect.x, rect.y, rect.width, rect.height})
        window->SetSize(placed.x, placed.y, placed.width, placed.height);
    // Comes last so that it holds the final rectangle, which is applied again if the window
    // manager moves the window while mapping it.
    keepMappedPlacement(*window, window->GetRect());
}

void GUIController::saveSashPosition(wxSplitterWindow* splitter, const std::string& name) {
    storeInt(windowKey(name, "SashPosition"), splitter->GetSashPosition());
}

void GUIController::restoreSashPosition(wxSplitterWindow* splitter, const std::string& name) {
    // With nothing stored the current position serves as the default, so the sash stays put.
    splitter->SetSashPosition(getConfigInt(windowKey(name, "SashPosition"), splitter->GetSashPosition()), true);
}

void GUIController::saveColumnWidths(wxListCtrl* list, const std::string& name) {
    // Widths are stored by column index, so inserting or reordering columns assigns stored widths
    // to different columns.
    for (int column = 0; column < list->GetColumnCount(); ++column)
        storeInt(columnKey(name, column), list->GetColumnWidth(column));
}

void GUIController::restoreColumnWidths(wxListCtrl* list, const std::string& name) {
    // A column without a stored width keeps its own: if four were saved and the list now has five,
    // "Column04" is not found and the fifth is unchanged.
    for (int column = 0; column < list->GetColumnCount(); ++column)
        list->SetColumnWidth(column, getConfigInt(columnKey(name, column), list->GetColumnWidth(column)));
}

}  // namespace Application
