/*
 * Runs a real GUIController against OEM, translation and configuration data written by the
 * fixture, and checks what it does to listeners and wxWidgets windows. A test first fills in OEM
 * values or strings, then calls make(), which writes the files and builds the controller, and then
 * drives it by calling onTimer() or filterKeyEvent() directly or by pumping the event loop. Saved
 * window state is read back through the controller's configuration. Windows and controller belong
 * to the fixture, which takes them down in that order. The fatal error tests run in child
 * processes, because that path ends the program.
 */
#include "gui/GUIController.h"

#include <gtest/gtest.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ControllerFixture.h"
#include "framework/ConfigNode.h"
#include "framework/ConfigValue.h"
#include "framework/OEMError.h"
#include "framework/TimeUtils.h"
#include "gui/GUIControllerEventHandler.h"
#include "testsupport/GuiSession.h"
#include "testsupport/SkinImages.h"

namespace {

using Application::GUIController;

// Records what a GUI listener receives. The tests never register it: constructing it while a
// controller exists is enough for ticks and commands to arrive.
class TickCounter : public Application::GUIControllerEventHandler {
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onText(const std::string&) override {}
    void onTimer() override { ++ticks; }
    void onCommand(const std::string& command) override { commands.push_back(command); }
    int ticks = 0;
    std::vector<std::string> commands;
};

// A listener of a program without windows: no tick.
class PlainListener : public Application::ControllerEventHandler {
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override {}
    void onConfigurationLoaded() override {}
    void onText(const std::string&) override {}
};

// Counts idle calls in place of the inherited onIdle(), so a test can see that the hook was
// reached.
class IdleCountingController : public GUIController {
public:
    using GUIController::GUIController;
    void onIdle() override { ++idles; }
    int idles = 0;
};

Variant splashPng() {
    return pngVariant(120, 80, 0x20, 0x60, 0xA0);
}

// Each test configures through the inherited setOEM(), removeOEM() and strings, and must do so
// before make(), since that is when the files are written.
class GUIControllerTest : public ControllerFixture {
protected:
    void SetUp() override { KX_REQUIRE_GUI(); }
    void TearDown() override {
        // Windows go before the controller. Destroying a frame only queues its deletion, so the
        // pump afterwards gives the event loop a chance to finish it.
        for (wxWindow* window : windows) window->Destroy();
        controller.reset();
        GuiSession::pump();
    }

    // The new controller is constructed before the assignment destroys a previous one. A test that
    // needs a second controller therefore resets the first beforehand, and references returned
    // earlier dangle from then on.
    IdleCountingController& make() {
        writeFiles();
        controller = std::make_unique<IdleCountingController>("Test.OEM", base() + "/");
        return *controller;
    }
    // Sets the whole group of splash values, from which a test can then remove one. The display
    // time is a Variant so that a test can also pass one of the wrong type.
    void enableSplash(const Variant& displayTime) {
        setOEM("UI/Config/Splash/Enabled", Variant(true));
        setOEM("UI/Config/Splash/AutoClose", Variant(true));
        setOEM("UI/Config/Splash/DisplayTime", displayTime);
        setOEM("UI/Graphics/Splash", splashPng());
    }
    template <class Window>
    Window* keep(Window* window) {
        // Meant for top-level frames. Child windows are deleted by their parent and must not be
        // added, or they would be destroyed twice.
        windows.push_back(window);
        return window;
    }
    // Reads the live configuration of the current controller, so it needs a preceding make().
    int32_t stored(const std::string& path) const {
        return controller->getConfiguration()->getValue(path).getInt();
    }

    std::unique_ptr<IdleCountingController> controller;
    std::vector<wxWindow*> windows;
};

TEST_F(GUIControllerTest, TickReachesEveryGuiListener) {
    GUIController& gui = make();
    EXPECT_EQ(GUIController::getGUIController(), &gui);
    TickCounter first;
    TickCounter second;
    // Has no onTimer() to call. It is alive during the ticks to show that a listener of the base
    // kind does not disturb them.
    PlainListener plain;
    for (int i = 0; i < 3; ++i) gui.onTimer();
    EXPECT_EQ(first.ticks, 3);
    EXPECT_EQ(second.ticks, 3);
}

TEST_F(GUIControllerTest, ACompletedKeySequenceDeliversItsCommandAndOtherEventsPass) {
    GUIController& gui = make();
    TickCounter listener;
    gui.registerKeySequence("ReloadOEM", {{wxMOD_CONTROL, 'R'}, {wxMOD_CONTROL, 'L'}});
    // Feeds one key-down straight into the filter, without a window or the event loop. Only the
    // Control modifier is carried over to the event, which is all these sequences use.
    const auto keyDown = [&gui](int modifiers, int keyCode) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = keyCode;
        event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        return gui.filterKeyEvent(event);
    };
    EXPECT_EQ(keyDown(wxMOD_CONTROL, 'R'), -1);  // half way: the key still reaches its window
    EXPECT_TRUE(listener.commands.empty());
    // The completing key is consumed, unlike the earlier strokes, which return -1 and go on to
    // their window.
    EXPECT_EQ(keyDown(wxMOD_CONTROL, 'L'), wxEventFilter::Event_Processed);
    EXPECT_EQ(listener.commands, std::vector<std::string>{"ReloadOEM"});

    // The finished sequence has started over, so its last stroke alone completes nothing.
    EXPECT_EQ(keyDown(0, 'L'), -1);
    // Key-up and character events never advance a sequence.
    gui.registerKeySequence("ReloadOEM", {{0, 'Q'}});
    // The sequence now consists of one plain Q, so if either of the next two events counted, it
    // would complete at once and commands would grow beyond one entry.
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = 'Q';
    EXPECT_EQ(gui.filterKeyEvent(up), -1);
    wxKeyEvent character(wxEVT_CHAR);
    character.m_keyCode = 'Q';
    EXPECT_EQ(gui.filterKeyEvent(character), -1);
    // The filter also sees events that are not key events at all and has to let them through.
    wxCommandEvent button(wxEVT_BUTTON);
    EXPECT_EQ(gui.filterKeyEvent(button), -1);
    EXPECT_EQ(listener.commands.size(), 1u);
}

TEST_F(GUIControllerTest, StartRunsTheTimerAndTheIdleHook) {
    IdleCountingController& gui = make();
    EXPECT_FALSE(gui.isTimerRunning());
    gui.start();
    EXPECT_TRUE(gui.isTimerRunning());
    // 50 ms is the interval that start() leaves when none was set; the next call changes it while
    // the timer is running.
    EXPECT_EQ(gui.getTimerInterval(), 50);
    gui.setTimerInterval(20);
    EXPECT_EQ(gui.getTimerInterval(), 20);

    TickCounter counter;
    // The deadline only bounds a failing run. At 20 ms per tick, three ticks need about 60 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (counter.ticks < 3 && std::chrono::steady_clock::now() < until) {
        // Timer events are delivered through the event loop, so without pumping no tick would
        // arrive however long the thread sleeps.
        GuiSession::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(counter.ticks, 3);
    // Asks for idle processing directly, so the check does not depend on whether pumping happened
    // to reach an idle phase.
    wxTheApp->ProcessIdle();
    EXPECT_GT(gui.idles, 0);
}

TEST_F(GUIControllerTest, SplashShowsOnceAndClosesAfterItsDisplayTime) {
    enableSplash(Variant(int32_t(1)));
    GUIController& gui = make();
    // The splash is created by the first tick, not by the constructor.
    gui.onTimer();
    // The display time runs from when the splash is on the screen.
    const uint64_t shown = Utils::nowMicroseconds();
    wxFrame* splash = gui.getSplashFrame();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->IsShown());
    EXPECT_EQ(splash->GetId(), 12345);
    EXPECT_NE(splash->GetWindowStyleFlag() & wxSTAY_ON_TOP, 0);
    auto* bitmap = dynamic_cast<wxStaticBitmap*>(splash->FindWindow(5105));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetBitmap().GetWidth(), 120);
    // From the 120x80 image: 120 + 2 * 5 = 130 and 80 + 2 * 5 = 90.
    EXPECT_EQ(splash->GetClientSize(), wxSize(130, 90));  // the bitmap and a border of 5

    // A tick within the display time keeps the same frame instead of building another.
    gui.onTimer();
    EXPECT_EQ(gui.getSplashFrame(), splash);
    // Waits one full second, in microseconds, from a moment taken after the splash appeared. The
    // frame is closed by the tick after the loop, not by the waiting.
    while (Utils::nowMicroseconds() < shown + 1000000) {
        GuiSession::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gui.onTimer();
    EXPECT_EQ(gui.getSplashFrame(), nullptr);
    gui.onTimer();
    EXPECT_EQ(gui.getSplashFrame(), nullptr);  // once per run
}

TEST_F(GUIControllerTest, SplashWantsABooleanTrueAndItsValues) {
    struct Case {
        const char* name;
        // Null means that the value is absent from the OEM data.
        std::unique_ptr<Variant> enabled;
    };
    // Filled by push_back because the cases hold a unique_ptr, and an initializer list could only
    // copy them.
    std::vector<Case> cases;
    cases.push_back({"absent", nullptr});
    cases.push_back({"false", std::make_unique<Variant>(false)});
    cases.push_back({"integer 1", std::make_unique<Variant>(int32_t(1))});
    for (const Case& c : cases) {
        // The OEM data belongs to the fixture and outlives each controller, so the previous case's
        // value has to be removed first.
        removeOEM("UI/Config/Splash/Enabled");
        if (c.enabled) setOEM("UI/Config/Splash/Enabled", *c.enabled);
        GUIController& gui = make();
        gui.onTimer();
        gui.onTimer();
        EXPECT_EQ(gui.getSplashFrame(), nullptr) << c.name;
        controller.reset();
    }

    // A display time that is not an integer closes it on the next tick.
    enableSplash(Variant("3"));
    GUIController& gui = make();
    gui.onTimer();
    // A single tick is enough: the text "3" is not read as three seconds, and no frame remains
    // after the tick.
    EXPECT_EQ(gui.getSplashFrame(), nullptr);
    controller.reset();

    // Enabled without its other values: the OEM error.
    enableSplash(Variant(int32_t(3)));
    removeOEM("UI/Config/Splash/AutoClose");
    GUIController& broken = make();
    LogCapture log;
    // Building the controller succeeds with the incomplete group; the error is raised only when
    // the tick tries to use it.
    EXPECT_THROW(broken.onTimer(), OEM::OEMError);
}

TEST_F(GUIControllerTest, WindowPlacementIsSavedAndRestored) {
    GUIController& gui = make();
    ASSERT_TRUE(gui.hasConfiguration());
    auto* frame = keep(new wxFrame(nullptr, wxID_ANY, "placed", wxPoint(110, 70), wxSize(400, 300)));
    frame->Show();
    GuiSession::pump();
    // Taken after showing and pumping, because the window manager may place the frame elsewhere
    // than requested. The saved values are compared with this, not with the constructor's
    // arguments.
    const wxRect placed = frame->GetRect();
    gui.saveWindowPlacement(frame, "WindowMain");
    EXPECT_EQ(stored("Windows/WindowMain/X"), placed.x);
    EXPECT_EQ(stored("Windows/WindowMain/Y"), placed.y);
    EXPECT_EQ(stored("Windows/WindowMain/W"), placed.width);
    EXPECT_EQ(stored("Windows/WindowMain/H"), placed.height);

    // Starts with another position and size, so equality afterwards can only come from the
    // restore.
    auto* resizable = keep(new wxFrame(nullptr, wxID_ANY, "again", wxPoint(10, 10), wxSize(200, 150)));
    gui.restoreWindowPlacement(resizable, "WindowMain");
    EXPECT_EQ(resizable->GetRect(), placed);

    // Without a resizable border only the position follows.
    auto* fixed = keep(new wxFrame(nullptr, wxID_ANY, "fixed", wxPoint(10, 10), wxSize(200, 150),
                                   wxDEFAULT_FRAME_STYLE & ~wxRESIZE_BORDER));
    // Read back from the frame, since the size it really got may differ from the one requested.
    const wxSize fixedSize = fixed->GetSize();
    gui.restoreWindowPlacement(fixed, "WindowMain");
    EXPECT_EQ(fixed->GetPosition(), placed.GetPosition());
    EXPECT_EQ(fixed->GetSize(), fixedSize);

    // The next run finds them in its configuration.
    for (wxWindow* window : windows) window->Destroy();
    // These windows are already destroyed; left in the list, TearDown() would destroy them a
    // second time.
    windows.clear();
    // Ends the first run before the second starts. The placement has to survive both this and the
    // writeFiles() call inside make().
    controller.reset();
    GUIController& next = make();
    auto* reopened = keep(new wxFrame(nullptr, wxID_ANY, "next run", wxPoint(10, 10), wxSize(200, 150)));
    next.restoreWindowPlacement(reopened, "WindowMain");
    EXPECT_EQ(reopened->GetRect(), placed);

    // Three of four values change nothing.
    controller->getConfiguration()->getValue("Windows/Partial/X").setInt(300);
    controller->getConfiguration()->getValue("Windows/Partial/Y").setInt(300);
    controller->getConfiguration()->getValue("Windows/Partial/W").setInt(300);
    auto* partial = keep(new wxFrame(nullptr, wxID_ANY, "partial", wxPoint(10, 20), wxSize(200, 150)));
    // The height "H" is missing, so not even the stored position of 300, 300 is applied.
    next.restoreWindowPlacement(partial, "Partial");
    EXPECT_EQ(partial->GetRect(), wxRect(10, 20, 200, 150));
}

TEST_F(GUIControllerTest, MaximisedWindowSavesItsNormalRectangle) {
    GUIController& gui = make();
    auto* frame = keep(new wxFrame(nullptr, wxID_ANY, "max", wxPoint(50, 40), wxSize(300, 200)));
    frame->Show();
    GuiSession::pump();
    // Remembered before maximising, as this is the size the save must still find afterwards.
    const wxRect normal = frame->GetRect();
    frame->Maximize();
    GuiSession::pump();
    // Maximising is a request to the window manager, and some displays ignore it; there is nothing
    // to check then.
    if (!frame->IsMaximized()) GTEST_SKIP() << "this display does not maximise windows";
    gui.saveWindowPlacement(frame, "Max");
    EXPECT_EQ(stored("Windows/Max/W"), normal.width);
    EXPECT_EQ(stored("Windows/Max/H"), normal.height);
}

TEST_F(GUIControllerTest, SashPositionIsSavedAndRestored) {
    GUIController& gui = make();
    auto* frame = keep(new wxFrame(nullptr, wxID_ANY, "split", wxDefaultPosition, wxSize(500, 300)));
    auto* splitter = new wxSplitterWindow(frame, wxID_ANY, wxDefaultPosition, wxSize(500, 300));
    splitter->SplitVertically(new wxPanel(splitter), new wxPanel(splitter), 100);
    frame->Show();
    GuiSession::pump();

    gui.restoreSashPosition(splitter, "Split");  // nothing stored: stays
    EXPECT_EQ(splitter->GetSashPosition(), 100);
    splitter->SetSashPosition(180);
    gui.saveSashPosition(splitter, "Split");
    EXPECT_EQ(stored("Windows/Split/SashPosition"), 180);
    // Moves the sash away from the saved 180, so the restore has something to undo.
    splitter->SetSashPosition(60);
    gui.restoreSashPosition(splitter, "Split");
    EXPECT_EQ(splitter->GetSashPosition(), 180);
}

TEST_F(GUIControllerTest, ColumnWidthsAreSavedAndRestored) {
    GUIController& gui = make();
    auto* frame = keep(new wxFrame(nullptr, wxID_ANY, "list"));
    auto* list = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 200), wxLC_REPORT);
    for (int width : {80, 120, 60}) list->AppendColumn("c", wxLIST_FORMAT_LEFT, width);
    gui.saveColumnWidths(list, "Files");
    // Column keys carry a two-digit index that starts at 00, so the third column is Column02.
    EXPECT_EQ(stored("Windows/Files/Column00"), 80);
    EXPECT_EQ(stored("Windows/Files/Column02"), 60);
    // An entry for a column that the next list, with indexes 0 to 3, does not have. Restoring has
    // to pass over it.
    controller->getConfiguration()->getValue("Windows/Files/Column05").setInt(999);

    auto* wider = new wxListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 200), wxLC_REPORT);
    for (int width : {50, 50, 50, 70}) wider->AppendColumn("c", wxLIST_FORMAT_LEFT, width);
    gui.restoreColumnWidths(wider, "Files");
    EXPECT_EQ(wider->GetColumnWidth(0), 80);
    EXPECT_EQ(wider->GetColumnWidth(1), 120);
    EXPECT_EQ(wider->GetColumnWidth(2), 60);
    EXPECT_EQ(wider->GetColumnWidth(3), 70);  // added after the save: its own width
}

TEST_F(GUIControllerTest, StylesComeFromTheLoadedTree) {
    // Colours hold red in the lowest byte: 0x000000FF is pure red, and 0x00FF0000 below is pure
    // blue.
    setOEM("UI/Styles/Title/BackgroundColor", Variant(int32_t(0x000000FF)));
    setOEM("UI/Styles/Title/TextColor", Variant(int32_t(0x00FF0000)));
    GUIController& gui = make();
    EXPECT_EQ(gui.getBackgroundColor("Title"), wxColour(255, 0, 0));
    EXPECT_EQ(gui.getTextColor("Title"), wxColour(0, 0, 255));
    auto* frame = keep(new wxFrame(nullptr, wxID_ANY, "styled"));
    auto* panel = new wxPanel(frame);
    gui.applyStyle(panel, "Title");
    EXPECT_EQ(panel->GetBackgroundColour(), wxColour(255, 0, 0));
    LogCapture log;
    // The style exists but has no border colour, and a missing value is an error rather than a
    // default.
    EXPECT_THROW(gui.getBorderColor("Title"), OEM::OEMError);
}

// Runs in a child process: the presenter prints what the box would show.
void failWith(ControllerFixture& fixture, const std::string& id) {
    // Does the work of make() itself, with a local controller. Strings the case needs must already
    // be in the fixture.
    fixture.writeFiles();
    GuiSession::start();
    GUIController gui("Test.OEM", fixture.base() + "/");
    // Replaces the message box, which would wait for a user. The text goes to stderr because that
    // is the stream EXPECT_EXIT matches its pattern against.
    GUIController::setFatalErrorPresenter([](const wxString& text, const wxString& caption) {
        std::fprintf(stderr, "box[%s|%s]\n", caption.utf8_string().c_str(), text.utf8_string().c_str());
    });
    Translation::Variables variables;
    variables.assign("Drive", "E:");
    // Ends the process with code 1, so nothing after this call would run.
    gui.fatalError("Medium vanished", id, variables);
}

TEST_F(GUIControllerTest, FatalErrorShowsTheTranslatedBoxAndExitsWithOne) {
    // In this style the child starts the test program afresh and runs this test up to the
    // statement in question, instead of continuing from a bare fork of a process that may have
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(failWith(*this, ""), ::testing::ExitedWithCode(1), "box\\[Fatal Error\\|Medium vanished\\]");
    // An id without a translation falls back to the message passed in, under the default caption.
    EXPECT_EXIT(failWith(*this, "Gone"), ::testing::ExitedWithCode(1), "box\\[Fatal Error\\|Medium vanished\\]");

    // From here on translations exist. The text is looked up as "FatalError." plus the id, and
    // $(Drive) in it is replaced by the variable's value, E:.
    strings.push_back({"FatalError.Caption", "Stopped"});
    strings.push_back({"FatalError.Gone", "Drive $(Drive) is gone"});
    EXPECT_EXIT(failWith(*this, "Gone"), ::testing::ExitedWithCode(1), "box\\[Stopped\\|Drive E: is gone\\]");
    // With an empty id the caption is still translated, but the passed message is shown.
    EXPECT_EXIT(failWith(*this, ""), ::testing::ExitedWithCode(1), "box\\[Stopped\\|Medium vanished\\]");
}

}  // namespace
