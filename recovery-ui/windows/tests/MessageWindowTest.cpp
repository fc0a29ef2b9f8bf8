/*
 * Tests how flags become buttons, what each way of ending a message window answers, how its text
 * wraps and where it is placed. A modal call blocks the test, so the code that acts on the window
 * is queued beforehand, through whenShown or CallAfter, and runs inside the window's own loop. The
 * layout tests call prepare instead and measure the window without a modal loop. Tests that need
 * windows are skipped where there is no display.
 */
#include "uiwindows/MessageWindow.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "WindowsFixture.h"
#include "uiwindows/MessageButtons.h"
#include "uiwindows/ShowMessage.h"

namespace {

using namespace UIWindows;

// The order is Yes, No, OK, Cancel, whichever bits are set. For example 0x8A gives Yes and No with
// the focus on No, 0x0A the same two without a focus, and 0x80 or 0x01 alone no button at all.
TEST(MessageButtonsTest, FlagSetsGiveButtonsInAFixedOrder) {
    const struct {
        int flags;
        std::vector<int> shown;
        int focused;  // flag of the focused button, 0 for none
    } cases[] = {
        {0x8A, {kMessageYes, kMessageNo}, kMessageNo},
        {0x8B, {kMessageYes, kMessageNo}, kMessageNo},
        {0x0A, {kMessageYes, kMessageNo}, 0},
        {0x15, {kMessageOk, kMessageCancel}, 0},
        {0x14, {kMessageOk, kMessageCancel}, 0},
        {0x05, {kMessageOk}, 0},
        {0x80, {}, 0},
        {0x01, {}, 0},
        {0x1E, {kMessageYes, kMessageNo, kMessageOk, kMessageCancel}, 0},
    };
    for (const auto& c : cases) {
        const std::vector<MessageButton> buttons = messageButtonsFor(c.flags);
        // Ends the test on a differing count, since the loop below uses one index for both lists.
        ASSERT_EQ(c.shown.size(), buttons.size()) << std::hex << c.flags;
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(c.shown[i], buttons[i].flag) << std::hex << c.flags;
            // Ids follow the position, not the flag: for 0x14 OK gets the first id and Cancel the
            // next.
            EXPECT_EQ(kMessageFirstButtonId + int(i), buttons[i].id) << std::hex << c.flags;
            // Where the table has 0, the comparison is false for each button, so none may ask for
            // the focus.
            EXPECT_EQ(buttons[i].flag == c.focused, buttons[i].focus) << std::hex << c.flags;
        }
    }
    EXPECT_STREQ("MessageBox.Cancel", messageButtonsFor(0x10)[0].captionKey);
}

class MessageWindowTest : public ::testing::Test, public WindowsFixture {
protected:
    void SetUp() override {
        // Skipping here keeps the test body from running without a display; TearDown, and with it
        // stop, is still called.
        if (!start("KX5")) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    }
    void TearDown() override { stop(); }

    // The window's buttons left to right.
    static std::vector<wxButton*> buttonsOf(MessageWindow& window) {
        std::vector<wxButton*> buttons;
        // Children are listed in the order of their creation, so the result runs left to right
        // only while the window creates its buttons in that order.
        for (wxWindow* child : window.GetChildren())
            if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(button);
        return buttons;
    }
    // Hands the click to the button's handlers directly, without pointer or focus. As a command
    // event it then travels up to the dialog, as a real click would.
    static void press(wxButton* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
};

// One modal run gives one answer, so each button of each flag set gets a window of its own: 2 + 2
// + 4 = 8 windows.
TEST_F(MessageWindowTest, EachButtonAnswersItsFlag) {
    const struct {
        int flags;
        std::vector<std::string> labels;
    } cases[] = {{0x8A, {"Yes", "No"}}, {0x15, {"OK", "Cancel"}}, {0x1E, {"Yes", "No", "OK", "Cancel"}}};
    for (const auto& c : cases) {
        for (size_t pressed = 0; pressed < c.labels.size(); ++pressed) {
            MessageWindow window(nullptr, "MessageWindow", wxPoint(0, 0), wxSize(400, 300));
            EXPECT_EQ(MessageWindow::kWindowId, window.GetId());
            wxWindow* focused = nullptr;
            std::vector<wxButton*> buttons;
            // Queued before the modal call, which returns only once this has ended the loop. What
            // it sees is kept in the variables outside and checked afterwards, while the window
            // still exists.
            whenShown(&window, [&] {
                focused = wxWindow::FindFocus();
                buttons = buttonsOf(window);
                if (pressed < buttons.size()) {
                    press(buttons[pressed]);
                } else {
                    // With fewer buttons than expected nothing would end the loop; this gets out,
                    // and the count check below then reports the failure.
                    window.EndModal(-1);
                }
            });
            const int answer = window.createButtons("Replace the file?", "Question", c.flags);
            // Comes before the lookups by index, which need the lists to be of equal length.
            ASSERT_EQ(c.labels.size(), buttons.size());
            for (size_t i = 0; i < buttons.size(); ++i) {
                EXPECT_EQ(c.labels[i], buttons[i]->GetLabel().utf8_string());
                EXPECT_EQ(kMessageFirstButtonId + int(i), buttons[i]->GetId());
            }
            EXPECT_EQ(messageButtonsFor(c.flags)[pressed].flag, answer) << std::hex << c.flags << " " << pressed;
            // The display gives the focus to one window of all the tests running
            // on it: only while this process holds it can the check be made.
            if ((c.flags & kMessageFocusNo) && focused != nullptr) { EXPECT_EQ(buttons[1], focused) << "No has the focus"; }
            EXPECT_EQ("Question", window.GetTitle());
            EXPECT_EQ("Replace the file?", window.getMessageText()->GetLabel());
        }
    }
}

// Closing must not be taken for Cancel: the answer is kMessageClosed with OK and Cancel present
// (0x15) and with no button at all (0x80 and 0x01).
TEST_F(MessageWindowTest, CloseBoxAndEscapeAnswerClosed) {
    for (int flags : {0x15, 0x80, 0x01}) {
        for (bool escape : {false, true}) {
            MessageWindow window(nullptr, "MessageWindow", wxPoint(0, 0), wxSize(400, 300));
            whenShown(&window, [&] {
                if (!escape) {
                    window.Close();
                    return;
                }
                // Built by hand and given to the window's handlers, so the check does not depend
                // on which window the display gives the focus.
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(&window);
                window.GetEventHandler()->ProcessEvent(key);
            });
            EXPECT_EQ(kMessageClosed, window.createButtons("Text only", "Notice", flags)) << flags << escape;
        }
    }
}

// A long text wraps at word breaks to the main window's width (two thirds of
// the screen without one), every word kept, and the window sits centred on
// the main window, wide enough for its title.
TEST_F(MessageWindowTest, LongTextWrapsWithinTheMainWindow) {
    wxString message;
    for (int i = 0; i < 40; ++i) message += wxString::Format("word%02d ", i);
    message += "/home/user/a-rather-long-folder-name/Recovered Files";
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(100, 80), wxSize(600, 500));
    frame->Show();
    for (wxWindow* parent : {static_cast<wxWindow*>(frame), static_cast<wxWindow*>(nullptr)}) {
        SCOPED_TRACE(parent ? "with a main window" : "without");
        MessageWindow window(parent, "MessageWindow", wxPoint(0, 0), wxSize(400, 300));
        window.prepare(message, "Choose another place to save the files", 0x15);
        // The bound is the frame's 600 pixels or two thirds of the screen, which is 1280 on a
        // screen 1920 wide.
        const int limit = parent ? 600 : wxGetDisplaySize().x * 2 / 3;
        EXPECT_LE(window.GetSize().x, limit);
        wxString shown = window.getMessageText()->GetLabel();
        EXPECT_GT(shown.Freq('\n'), 0) << "wrapped";
        // Turning the breaks back into blanks must restore the message exactly: a break may only
        // stand in for a blank, and no word may be split or lost.
        shown.Replace("\n", " ");
        EXPECT_EQ(message, shown);
        const wxSize text = window.getMessageText()->GetBestSize();
        EXPECT_GE(window.GetClientSize().y, text.y) << "the last line is not cut";
        EXPECT_GE(window.GetClientSize().x, text.x);
        if (parent) {
            const wxRect outer = frame->GetRect(), own = window.GetRect();
            // Halving an odd size drops half a pixel, so the centres are compared with 2 pixels of
            // play.
            EXPECT_NEAR(own.x + own.width / 2, outer.x + outer.width / 2, 2);
            EXPECT_NEAR(own.y + own.height / 2, outer.y + outer.height / 2, 2);
        }
    }
    frame->Destroy();
}

// A box asked over a hidden window (a splash that is gone, a closed file
// chooser) belongs to the shown main window: it is as wide as that one allows
// and centred on it, not on the hidden window.
TEST_F(MessageWindowTest, AHiddenParentGivesWayToTheShownMainWindow) {
    // The two frames are asked for apart and with different widths, 700 at (300, 200) against 300
    // at (0, 0), so choosing the wrong owner would show in both the width and the centre.
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(300, 200), wxSize(700, 500));
    main->Show();
    auto* splash = new wxFrame(nullptr, wxID_ANY, "splash", wxPoint(0, 0), wxSize(300, 200));
    wxString message;
    for (int i = 0; i < 30; ++i) message += wxString::Format("word%02d ", i);
    for (wxWindow* parent : {static_cast<wxWindow*>(splash), static_cast<wxWindow*>(nullptr)}) {
        SCOPED_TRACE(parent ? "hidden parent" : "no parent");
        MessageWindow window(parent, "MessageWindow", wxPoint(0, 0), wxSize(400, 300));
        window.prepare(message, "Notice", kMessageOk);
        EXPECT_EQ(main, window.GetParent());
        EXPECT_GT(window.GetSize().x, 300) << "wrapped to the hidden window's width";
        EXPECT_LE(window.GetSize().x, 700);
        const wxRect outer = main->GetRect(), own = window.GetRect();
        EXPECT_NEAR(own.x + own.width / 2, outer.x + outer.width / 2, 2);
        EXPECT_NEAR(own.y + own.height / 2, outer.y + outer.height / 2, 2);
    }
    splash->Destroy();
    main->Destroy();
}

TEST_F(MessageWindowTest, ScreenshotShowsTextAndButtons) {
    MessageWindow window(nullptr, "MessageWindow", wxPoint(0, 0), wxSize(400, 300));
    // The picture needs the window on the screen, hence the modal run. EndModal then lets
    // createButtons return; its answer is not checked here.
    whenShown(&window, [&] {
        const wxBitmap shot = screenshot(&window, "uiwindows-message-screenshot.png");
        EXPECT_GT(shot.GetWidth(), 200);
        window.EndModal(0);
    });
    window.createButtons("The folder holds files already.\nSave the new files beside them?", "Save", 0x8A);
    // Fitted to the longest line and the button row; no wrapping.
    EXPECT_GE(window.GetClientSize().x, window.getMessageText()->GetBestSize().x);
}

}  // namespace

namespace {

TEST(SharedWindowClassesTest, CreatableByClassName) {
    if (!GuiSession::start()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    for (const char* name : {"MessageWindow", "WindowAbout", "WXUtils::TransparentButton", "WXUtils::TransparentText",
                             "WXUtils::TransparentBitmap"}) {
        wxObject* object = wxCreateDynamicObject(name);
        // An unknown class name gives a null object, and the cast of null is null, so one check
        // covers a class that is not registered and one that is no window.
        EXPECT_NE(nullptr, dynamic_cast<wxWindow*>(object)) << name;
        // Deleting null does nothing, so after a failed creation the loop goes on to the next
        // name.
        delete object;
    }
}

}  // namespace

namespace {

class ShowMessageTest : public MessageWindowTest {};

TEST_F(ShowMessageTest, OneCallAsksAndAnswers) {
    // showMessageWindow makes its window itself and hands out no pointer, so the call queued here
    // has to find it by id once it is up.
    wxTheApp->CallAfter([] {
        // Ten rounds with 10 ms of sleep give the box at least 100 ms to come up and handle its
        // pending events.
        for (int i = 0; i < 10; ++i) {
            wxYield();
            wxMilliSleep(10);
        }
        auto* window = dynamic_cast<MessageWindow*>(wxWindow::FindWindowById(MessageWindow::kWindowId));
        ASSERT_NE(nullptr, window);
        // Searched only below this window, because the button ids start at the same number in each
        // message window.
        wxWindow* yes = wxWindow::FindWindowById(UIWindows::kMessageFirstButtonId, window);
        wxCommandEvent click(wxEVT_BUTTON, UIWindows::kMessageFirstButtonId);
        click.SetEventObject(yes);
        yes->ProcessWindowEvent(click);
    });
    // With 0x8B the first button is Yes, so the click on the first id must come back as
    // kMessageYes.
    EXPECT_EQ(UIWindows::kMessageYes, UIWindows::showMessageWindow(nullptr, "Go on?", "Question", 0x8B));
}

}  // namespace
