// The wizard dialog over the real controllers, definition and texts: the page
// sequences it shows, Next following the ticks, the question before the first
// writing item, the format item on a whole disk, Cancel and a window-manager
// close leaving the manager empty, a page the build lacks, and the settings
// pages showing and storing the pass's values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include <wx/checkbox.h>
#include <wx/toplevel.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "../../diagnostics-ops/tests/TestDevices.h"
#include "QZMFixture.h"
#include "diagnosticsapp/OperationDefaults.h"
#include "diagnosticsapp/PatternPassSettings.h"
#include "diagnosticsapp/QZMWizard.h"
#include "diagnosticsapp/QZMWizardPageBackupRestore.h"
#include "diagnosticsapp/QZMWizardPageConfigurePass.h"
#include "diagnosticsapp/QZMWizardPageFormat.h"
#include "diagnosticsapp/QZMWizardPageOperationList.h"
#include "diagnosticsapp/QZMWizardPageWipe.h"
#include "testsupport/GuiSession.h"
#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsapp/WizardPageFactory.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationPatternIO.h"
#include "enginetesting/FakeDeviceManager.h"
#include "uiwindows/MessageWindow.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace {

// A label as one line: wrapping turns spaces into line feeds.
wxString oneLine(wxString text) {
    // Works on a copy, so the caller's string keeps its line feeds. A phrase that a wrap has
    // split, such as "whole\ndisk", is found again once it reads "whole disk".
    text.Replace("\n", " ");
    return text;
}

// Each instance has the plain signature bool(wxWindow*), so a table of steps can hold one as a
// function pointer. A null window gives false, since dynamic_cast of null is null.
template <class Page>
bool isPage(wxWindow* window) {
    return dynamic_cast<Page*>(window) != nullptr;
}

// Sends the click straight to the button's handlers and returns when they have run. The button's
// enabled state isn't looked at here, so a test can deliver a click to a button that is already
// off.
void clickButton(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

// Drives one wizard at a time without its modal loop. A test opens it over a controller from
// make(), changes pages with next() and previous(), and closes it with end(), which hands the
// operations to the manager or drops them. Since no loop runs between the steps, update() has to
// be called after a change for the page and the buttons to follow. Questions are modal, so their
// answer is queued with answerNext() before the step that raises them.
class WizardDialogTest : public QZMFixture {
protected:
    // Skipping here keeps the test body from running, but TearDown still runs, so it must cope
    // with a wizard that was never opened.
    void SetUp() override {
        if (!startProgram([] { return std::make_unique<EngineTesting::FakeDeviceManager>(); }))
            GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    }
    void TearDown() override {
        // Destroy on a top-level window only schedules the deletion. The pump after it lets that
        // happen before the base class takes down the rest, and while the controllers in `runs`
        // still exist.
        if (wizard != nullptr) wizard->Destroy();
        GuiSession::pump();
        QZMFixture::TearDown();
    }
    // One manager serves the whole test, so a test that finishes several wizards must empty it
    // between them.
    OperationManager& manager() { return controller->getOperationManager(); }

    // A wizard over `run`, shown without a modal loop, its first page in place.
    void open(WizardController& run, QZMWizard::PageFactory factory = nullptr) {
        // Overwrites the pointer without destroying what it held: a test that opens a second
        // wizard first destroys the old one and sets `wizard` to null.
        wizard = new QZMWizard(main, "QZMWizard", wxSize(600, 400), std::move(factory));
        wizard->begin(run);
        wizard->Show();
        wizard->update();
    }
    // Null on every page but the list, and also when no page is shown. Tests that can't be sure
    // assert it before use, since tick() dereferences it.
    QZMWizardPageOperationList* listPage() const {
        return dynamic_cast<QZMWizardPageOperationList*>(wizard->getCurrentPage());
    }
    // Sets the whole list: items not named are unticked, so tick({}) clears the controller's
    // initial choice too. SetValue sends no event, so no overwrite question comes up, even for a
    // writing item.
    void tick(const std::set<int32_t>& items) {
        for (int32_t item = 0; item < listPage()->getItemCount(); ++item)
            listPage()->getCheckBox(item)->SetValue(items.count(item) != 0);
    }
    // The click is handled first, then update() brings the wizard in line with it. On the last
    // page the button is Finish, and the same call leaves the page and sets the requested result
    // instead.
    void next() {
        clickButton(wizard->getNextButton());
        wizard->update();
    }
    void previous() {
        clickButton(wizard->getPreviousButton());
        wizard->update();
    }

    // Answers the next message window (its modal run; an earlier one may await
    // deletion) with the button of `answer`, after checking its caption and
    // that it offers `answers`; gives up after `tries` looks when none comes.
    void answerNext(int answer, const wxString& caption, std::set<int> answers = {0x2, 0x8}, int tries = 500) {
        // Runs later, from inside the modal loop of the message it answers, so everything is
        // captured by value. Each look that finds no window queues another with one try less;
        // `tries` therefore counts turns of the event loop, not time. When it gives up, `asked`
        // stays as it was, which is how a test notices a question that never came.
        wxTheApp->CallAfter([this, answer, caption, answers, tries] {
            MessageWindow* box = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* message = dynamic_cast<MessageWindow*>(window); message != nullptr && message->IsModal())
                    box = message;
            if (box == nullptr) {
                if (tries > 0) answerNext(answer, caption, answers, tries - 1);
                return;
            }
            // Counted and stored before the click below, because that click ends the modal run and
            // lets the waiting test go on to read both.
            ++asked;
            lastMessage = box->getMessageText()->GetLabel();
            EXPECT_EQ(box->GetTitle(), caption);
            // The button map goes from window id to answer value. Comparing sets checks which
            // answers are offered, whatever their order.
            std::set<int> offered;
            for (const auto& entry : box->getButtonMap()) offered.insert(entry.second);
            EXPECT_EQ(offered, answers);
            // The default is the button holding the focus, when the display gives it.
            if (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr && focus->GetParent() == box) {
                // Where 0x8 is offered it must be the default, even if the test is about to give
                // 0x2. A window without it, such as one offering only 0x4, is expected to have the
                // given answer as default.
                EXPECT_EQ(box->getButtonMap().at(focus->GetId()), answers.count(0x8) ? 0x8 : answer);
            }
            // Tests know only the answer's value, so the map is searched backwards for the id of
            // the button to click.
            for (const auto& [id, value] : box->getButtonMap())
                if (value == answer) clickButton(box->FindWindow(id));
        });
    }

    // Grows by one for each message answered through answerNext, so a test can tell one question
    // from two. lastMessage keeps the text of the latest, with its wrapped line feeds; use oneLine
    // before searching for a longer phrase.
    int asked = 0;
    wxString lastMessage;
    // Controllers live until the end of the test, after the wizard.
    template <class C, class... Args>
    C& make(Args&&... args) {
        // The returned reference stays valid when later calls grow the vector: only the owning
        // pointers move, not the controllers.
        auto run = std::make_unique<C>(std::forward<Args>(args)...);
        C& made = *run;
        runs.push_back(std::move(run));
        return made;
    }

    std::vector<std::unique_ptr<WizardController>> runs;
    // The physical device plays the whole disk and the logical one a volume; the repair wizard
    // offers formatting only on the latter. They are unrelated until a test calls addVolume.
    TestDevice disk{"PD:card", Devices::dcPhysical, "/nonexistent/card", 512, 4096};
    TestDevice volume{"LD:card1", Devices::dcLogical, "/nonexistent/card1", 512, 4000};
    // Null whenever no wizard is open. After Destroy it has to be set back to null, or TearDown
    // would destroy the same window again.
    QZMWizard* wizard = nullptr;
};

// Page 0 is the list and item n has page n + 1, so ticks {0, 4} give pages 1 and 5 with nothing
// between. Each case walks forward, back to the list, forward again and through Finish.
TEST_F(WizardDialogTest, PagesFollowTheTickedItems) {
    struct Case {
        bool benchmark;
        std::set<int32_t> ticks;
        std::vector<int32_t> pages;  // after page 0; Finish on the last
    };
    const Case cases[] = {
        {true, {0, 4}, {1, 5}},
        {true, {0, 1, 2}, {1, 2, 3}},
        {false, {5}, {6}},
        {false, {1, 3}, {2, 4}},
    };
    for (const Case& c : cases) {
        // A pointer, since the two branches make different controller types and a reference could
        // not be bound after the choice.
        WizardController* run = nullptr;
        if (c.benchmark)
            run = &make<WizardControllerBenchmark>(disk, OperationDefaults());
        else
            run = &make<WizardControllerDiagnostics>(disk, OperationDefaults());
        open(*run);
        ASSERT_NE(listPage(), nullptr);
        EXPECT_FALSE(wizard->getPreviousButton()->IsEnabled());
        EXPECT_EQ(wizard->GetTitle(), c.benchmark ? "Benchmark - choose the operations"
                                                  : "Diagnostics - choose the operations");
        // Replaces whatever the controller had ticked at the start, so the page sequence depends
        // on the case alone.
        tick(c.ticks);
        for (size_t i = 0; i < c.pages.size(); ++i) {
            next();
            EXPECT_EQ(wizard->getShownPageIndex(), c.pages[i]);
            auto* page = dynamic_cast<QZMWizardPageConfigurePass*>(wizard->getCurrentPage());
            ASSERT_NE(page, nullptr);
            // Only the benchmark pages have a time limit slider; the diagnostic ones return null
            // for it.
            EXPECT_EQ(page->getMaxTimeSlider() != nullptr, c.benchmark);
            // The label depends on the ticked items still to come. For pages {1, 5}, page 1 says
            // Next and page 5 says Finish; with a single page, Finish shows at once.
            EXPECT_EQ(wizard->getNextLabel(), i + 1 == c.pages.size() ? "Finish" : "Next");
            EXPECT_TRUE(wizard->getPreviousButton()->IsEnabled());
            EXPECT_TRUE(wizard->GetTitle().EndsWith(" - settings")) << wizard->GetTitle();
        }
        // Starts one before the last page, which is the one on show. For {1, 2, 3} this visits 2
        // and then 1, and the call after the loop returns to the list; for a single page the loop
        // doesn't run at all.
        for (auto page = c.pages.rbegin() + 1; page != c.pages.rend(); ++page) {
            previous();
            EXPECT_EQ(wizard->getShownPageIndex(), *page);
        }
        previous();
        ASSERT_NE(listPage(), nullptr);
        // The ticks must survive the trip to the settings pages and back, both the set ones and
        // the cleared ones.
        for (int32_t item = 0; item < listPage()->getItemCount(); ++item)
            EXPECT_EQ(listPage()->isChecked(item), c.ticks.count(item) != 0) << item;
        // Forward again to the last page: Finish hands over the passes in item order.
        for (size_t i = 0; i < c.pages.size(); ++i) next();
        // One step more than there are pages: this is the Finish click. It only records the
        // result; the manager gets its operations from end().
        next();
        EXPECT_EQ(wizard->getRequestedResult(), QZMWizard::kResultFinish);
        EXPECT_EQ(wizard->end(wizard->getRequestedResult(), manager()), QZMWizard::kResultFinish);
        ASSERT_EQ(manager().getOperationCount(), static_cast<int32_t>(c.ticks.size()));
        // A std::set is walked in ascending order, so stepping through it beside the manager's
        // list checks the order of the operations as well as their kinds.
        auto item = c.ticks.begin();
        for (int32_t i = 0; i < manager().getOperationCount(); ++i, ++item)
            EXPECT_EQ(manager().getOperation(i)->getKind(), run->getItemKind(*item));
        while (manager().getOperationCount() > 0) manager().removeOperation(manager().getOperation(0)->getId());
        // The queue was emptied just above because the manager outlives this wizard, and the next
        // case compares its count with its own ticks alone.
        wizard->Destroy();
        wizard = nullptr;
        GuiSession::pump();
    }
}

TEST_F(WizardDialogTest, NextOnlyWhileAnItemIsTicked) {
    auto& run = make<WizardControllerDiagnostics>(disk, OperationDefaults());
    open(run);
    // The controller starts with something ticked, so Next is on before the test touches a box.
    EXPECT_TRUE(wizard->getNextButton()->IsEnabled());
    tick({});
    // tick() raises no event, so the button follows only after this update.
    wizard->update();
    EXPECT_FALSE(wizard->getNextButton()->IsEnabled());
    // clickButton gets past the disabled state, so it is the wizard itself that has to refuse to
    // leave page 0.
    clickButton(wizard->getNextButton());  // a click that raced the idle event
    wizard->update();
    EXPECT_EQ(wizard->getShownPageIndex(), 0);
    // Ticking a single item again is enough to bring Next back.
    tick({4});
    wizard->update();
    EXPECT_TRUE(wizard->getNextButton()->IsEnabled());
}

TEST_F(WizardDialogTest, OnlyTheFirstWritingItemAsksAndNoIsTheDefault) {
    // In this wizard items 3, 4 and 5 write, while item 2 only reads.
    auto& run = make<WizardControllerBenchmark>(disk, OperationDefaults());
    open(run);
    // Queued before the tick, because the question is modal and setCheckBox returns only after it
    // is answered. Unlike tick(), setCheckBox lets the page react as it would to a user.
    answerNext(0x8, "The device will be overwritten");
    GuiSession::setCheckBox(listPage()->getCheckBox(3), true);
    EXPECT_EQ(asked, 1);
    // The refusal takes the tick back, so no writing item is ticked and the next one has to ask
    // again.
    EXPECT_FALSE(listPage()->isChecked(3));
    answerNext(0x2, "The device will be overwritten");
    GuiSession::setCheckBox(listPage()->getCheckBox(4), true);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(listPage()->isChecked(4));
    // Item 4 is still ticked, so the overwrite is already agreed to. No answer is queued from here
    // on: these four changes must not raise a question.
    GuiSession::setCheckBox(listPage()->getCheckBox(5), true);  // a second writing item
    GuiSession::setCheckBox(listPage()->getCheckBox(4), false);  // unticking
    GuiSession::setCheckBox(listPage()->getCheckBox(2), false);
    GuiSession::setCheckBox(listPage()->getCheckBox(2), true);  // a read pass
    // Gives a question that was merely late the chance to appear before the count is checked.
    GuiSession::pump();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(listPage()->isChecked(5));
    // The text names the item whose tick raised it: the last question came from item 4.
    EXPECT_NE(lastMessage.Find("Benchmark random write"), wxNOT_FOUND);
}

// The question names where the card is mounted: writing unmounts it first.
TEST_F(WizardDialogTest, TheWarningNamesTheMountPointsItUnmounts) {
    volume.addMountPoint("/media/someone/CARD");
    // Links the mounted volume to the disk, so the disk's question has to find the mount point
    // through its volume.
    disk.addVolume(&volume);
    // Both devices must give the same sentence: the volume from its own mount point, the disk from
    // that of the volume on it.
    for (TestDevice* device : {&volume, &disk}) {
        auto& run = make<WizardControllerRepair>(*device);
        open(run);
        answerNext(0x8, "The device will be overwritten");
        GuiSession::setCheckBox(listPage()->getCheckBox(WizardControllerRepair::itemWipe), true);
        EXPECT_NE(oneLine(lastMessage).Find("It is mounted at /media/someone/CARD: it will be unmounted first."),
                  wxNOT_FOUND)
            << lastMessage;
        // Ends the run directly with the result, without a click on Cancel; the next device then
        // gets a new wizard and controller.
        EXPECT_EQ(wizard->end(QZMWizard::kResultCancel, manager()), QZMWizard::kResultCancel);
        wizard->Destroy();
        wizard = nullptr;
        GuiSession::pump();
    }
    // Nothing mounted: nothing said of it.
    TestDevice bare{"LD:card2", Devices::dcLogical, "/nonexistent/card2", 512, 4000};
    // The same question with nothing to unmount: it must still warn about the files but leave out
    // the sentence on mounting.
    auto& run = make<WizardControllerRepair>(bare);
    open(run);
    answerNext(0x8, "The device will be overwritten");
    GuiSession::setCheckBox(listPage()->getCheckBox(WizardControllerRepair::itemWipe), true);
    EXPECT_NE(lastMessage.Find("destroys every file"), wxNOT_FOUND) << lastMessage;
    EXPECT_EQ(lastMessage.Find("mounted"), wxNOT_FOUND) << lastMessage;
}

// The keyboard: Escape cancels, Enter goes on (to the settings page here);
// Enter on a focused button (the wizard's own skinned ones too) or with a
// modifier is left to others.
TEST_F(WizardDialogTest, EscapeCancelsAndEnterGoesOn) {
    auto& run = make<WizardControllerBenchmark>(disk, OperationDefaults());
    open(run);
    // Only the Control modifier is carried into the event, so the Shift case further down calls
    // keyAction directly instead of using this helper.
    const auto press = [&](int code, int modifiers = wxMOD_NONE) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = code;
        key.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        key.SetEventObject(wizard);
        wizard->GetEventHandler()->ProcessEvent(key);
        GuiSession::pump();
    };
    // Ctrl+Enter has to leave the controller's page where it was, and plain Enter then has to move
    // it.
    const int32_t before = run.getPageIndex();
    press(WXK_RETURN, wxMOD_CONTROL);
    EXPECT_EQ(run.getPageIndex(), before);
    press(WXK_RETURN);
    // The page may change on a later event rather than within press(), hence the wait with a
    // limit.
    EXPECT_TRUE(pumpUntil([&] { return run.getPageIndex() != before; }, 3));
    // Enter went to a settings page and did not finish the wizard, so no result is requested yet.
    EXPECT_EQ(wizard->getRequestedResult(), 0);
    press(WXK_ESCAPE);
    EXPECT_EQ(wizard->getRequestedResult(), QZMWizard::kResultCancel);
    // keyAction decides from the key, the modifiers and the focused window alone; null stands for
    // no focus. The keypad's Enter counts as Enter, and Escape with Shift held does nothing.
    EXPECT_EQ(QZMWizard::keyAction(WXK_NUMPAD_ENTER, wxMOD_NONE, nullptr), QZMWizard::KeyAction::Next);
    EXPECT_EQ(QZMWizard::keyAction('A', wxMOD_NONE, nullptr), QZMWizard::KeyAction::None);
    EXPECT_EQ(QZMWizard::keyAction(WXK_ESCAPE, wxMOD_SHIFT, nullptr), QZMWizard::KeyAction::None);
    // Enter on a focused wizard button presses that button, not Next.
    for (wxWindow* button : {static_cast<wxWindow*>(wizard->getPreviousButton()),
                             static_cast<wxWindow*>(wizard->getCancelButton())})
        EXPECT_EQ(QZMWizard::keyAction(WXK_RETURN, wxMOD_NONE, button), QZMWizard::KeyAction::None);
    // A focused window that isn't a button doesn't claim Enter, so the key still means Next.
    EXPECT_EQ(QZMWizard::keyAction(WXK_RETURN, wxMOD_NONE, wizard->getCurrentPage()), QZMWizard::KeyAction::Next);
    EXPECT_EQ(wizard->end(wizard->getRequestedResult(), manager()), QZMWizard::kResultCancel);
    wizard->Destroy();
    wizard = nullptr;
    GuiSession::pump();
}

// The keyboard focus after a page change: a wizard button that still works
// keeps it (Next pressed again goes on); else the new page's first control
// takes it, else a button that works. Never a window gone with the old page
// or disabled, from where Tab would start nowhere.
TEST_F(WizardDialogTest, AfterAPageChangeTheFocusIsOnAControlThatWorks) {
    // True for the area itself or anything inside it, provided the focused window is enabled. A
    // null area or no focus at all gives false.
    const auto focusedIn = [](wxWindow* area) {
        wxWindow* focus = wxWindow::FindFocus();
        return focus != nullptr && area != nullptr && area->IsDescendant(focus) && focus->IsEnabled();
    };
    {
        auto& run = make<WizardControllerBenchmark>(disk, OperationDefaults());
        open(run);
        EXPECT_EQ(wxWindow::FindFocus(), listPage()->getCheckBox(0)) << "the wizard starts at the first item";
        // Next is still enabled on the settings page, so it must keep the focus across the change.
        wizard->getNextButton()->SetFocus();
        next();
        ASSERT_FALSE(run.isFirstPage());
        EXPECT_EQ(wxWindow::FindFocus(), wizard->getNextButton());
        // Back on the first page is off: the first item.
        wizard->getPreviousButton()->SetFocus();
        // Previous is switched off on arrival at the list, so the focus it held has to move.
        previous();
        ASSERT_NE(listPage(), nullptr);
        EXPECT_EQ(wxWindow::FindFocus(), listPage()->getCheckBox(0));
        // Enter on an item: the item goes with its page.
        next();
        // The focus was on the list's first check box, which disappears with its page, so it has
        // to pass to a control in the new one.
        EXPECT_TRUE(focusedIn(wizard->getCurrentPage())) << "the settings page's first control";
        wizard->Destroy();
        wizard = nullptr;
        GuiSession::pump();
    }
    {
        // Finish stays off on the backup page until an image is chosen.
        auto& run = make<WizardControllerRepair>(volume);
        // Repair starts with the backup item ticked, so its page comes first, and an empty file
        // name keeps the button off there.
        run.getBackup()->setFileName("");
        open(run);
        wizard->getNextButton()->SetFocus();
        next();
        auto* backup = dynamic_cast<QZMWizardPageBackupRestore*>(wizard->getCurrentPage());
        ASSERT_NE(backup, nullptr);
        ASSERT_FALSE(wizard->getNextButton()->IsEnabled());
        // Next held the focus but is now disabled; the field that has to be filled in takes it.
        EXPECT_EQ(wxWindow::FindFocus(), backup->getFileNameField());
        wizard->Destroy();
        wizard = nullptr;
        GuiSession::pump();
    }
    {
        // No page to show and Next and Back off: Cancel.
        auto& run = make<WizardControllerBenchmark>(disk, OperationDefaults());
        // Makes the list page as usual and returns null for every other index, as a factory would
        // for a page it doesn't know.
        open(run, [](WizardController& c, int32_t index, wxWindow* parent) {
            return index == 0 ? createWizardPage(c, index, parent) : nullptr;
        });
        // Next has the focus and is switched off by the change. With no page and Previous off as
        // well, Cancel is the only place left.
        wizard->getNextButton()->SetFocus();
        next();
        EXPECT_EQ(wizard->getCurrentPage(), nullptr);
        EXPECT_EQ(wxWindow::FindFocus(), wizard->getCancelButton());
    }
}

// A card that refuses writing: every writing item is off and says so.
class WriteProtectedDevice : public TestDevice {
public:
    using TestDevice::TestDevice;
    // Doesn't call the base version, so these two variables are all this device exports. The
    // wizards learn of the protection from ReadOnly.
    void exportProperties(Translation::Variables& variables) const override {
        Translation::setVariable("ReadOnly", variables, "true");
        Translation::setVariable("UniquePath", variables, getDevicePath());
    }
};

TEST_F(WizardDialogTest, WritingItemsAreOffOnAWriteProtectedCardAndSayWhy) {
    WriteProtectedDevice locked{"PD:locked", Devices::dcPhysical, "/nonexistent/locked", 512, 4096};
    auto& run = make<WizardControllerRepair>(locked);
    open(run);
    ASSERT_NE(listPage(), nullptr);
    // A backup only reads the card, so it stays available.
    EXPECT_TRUE(listPage()->getCheckBox(WizardControllerRepair::itemBackup)->IsEnabled());
    for (int32_t item : {WizardControllerRepair::itemWipe, WizardControllerRepair::itemFormat,
                         WizardControllerRepair::itemRestore}) {
        // The box on the page and the controller's own answer must agree, and the label must give
        // the reason.
        wxCheckBox* box = listPage()->getCheckBox(item);
        EXPECT_FALSE(box->IsEnabled()) << item;
        EXPECT_NE(oneLine(box->GetLabel()).Find("write-protected"), wxNOT_FOUND) << box->GetLabel();
        EXPECT_FALSE(run.isItemEnabled(item));
    }
    EXPECT_EQ(wizard->end(QZMWizard::kResultCancel, manager()), QZMWizard::kResultCancel);
    wizard->Destroy();
    wizard = nullptr;
    GuiSession::pump();
}

TEST_F(WizardDialogTest, FormatIsGreyOnAWholeDisk) {
    // The same checks run for both devices, each expectation being a comparison with the device:
    // true for one and false for the other.
    for (TestDevice* device : {&disk, &volume}) {
        auto& run = make<WizardControllerRepair>(*device);
        open(run);
        ASSERT_NE(listPage(), nullptr);
        EXPECT_EQ(listPage()->getCheckBox(WizardControllerRepair::itemFormat)->IsEnabled(), device == &volume);
        wxCheckBox* format = listPage()->getCheckBox(WizardControllerRepair::itemFormat);
        // The find result is turned into a yes or no, so the reason must be present on the disk
        // and absent on the volume.
        EXPECT_EQ(oneLine(format->GetLabel()).Find("not possible on a whole disk: choose one of its volumes") !=
                      wxNOT_FOUND,
                  device == &disk);
        // The reason is read whole: the label wraps within the page.
        EXPECT_LE(format->GetBestSize().GetWidth(), format->GetSize().GetWidth()) << format->GetLabel();
        // Fitting its own width is not enough: the box must also end inside the page, or its text
        // would be cut off at the edge.
        EXPECT_LE(format->GetRect().GetRight(), format->GetParent()->GetClientSize().GetWidth());
        // Backup is ticked from the start on either device, even when formatting is impossible.
        EXPECT_TRUE(listPage()->isChecked(WizardControllerRepair::itemBackup));
        EXPECT_EQ(wizard->end(QZMWizard::kResultCancel, manager()), QZMWizard::kResultCancel);
        wizard->Destroy();
        wizard = nullptr;
        GuiSession::pump();
    }
}

// Red + green + blue of the colour a check box's text is drawn in. A colour
// it inherits holds in every state, so a greyed box carries its own.
int textLightness(wxCheckBox* box) {
    // The sum runs from 0 for black to 765 for white, so dark text gives a low number and greyed
    // text a higher one.
    const wxColour colour = box->GetForegroundColour();
    return colour.Red() + colour.Green() + colour.Blue();
}

// An item that cannot be ticked is drawn greyed, its reason still readable;
// the items that can keep the page's dark text.
TEST_F(WizardDialogTest, UnavailableItemsAreDrawnGreyed) {
    WriteProtectedDevice locked{"PD:locked", Devices::dcPhysical, "/nonexistent/locked", 512, 4096};
    using Repair = WizardControllerRepair;
    // The locked card loses all three writing items and the disk only the format, so both reasons
    // for being unavailable are covered.
    const struct {
        TestDevice* device;
        std::vector<int32_t> available;
        std::vector<int32_t> unavailable;
    } cases[] = {
        {&locked, {Repair::itemBackup}, {Repair::itemWipe, Repair::itemFormat, Repair::itemRestore}},
        {&disk, {Repair::itemBackup, Repair::itemWipe, Repair::itemRestore}, {Repair::itemFormat}},
    };
    for (const auto& test : cases) {
        auto& run = make<WizardControllerRepair>(*test.device);
        open(run);
        ASSERT_NE(listPage(), nullptr);
        // The limit is 240 out of 765, an average of 0x50 for each colour channel: dark text stays
        // below it.
        for (int32_t item : test.available)
            EXPECT_LT(textLightness(listPage()->getCheckBox(item)), 3 * 0x50)
                << test.device->getIdentifier() << " " << item;
        for (int32_t item : test.unavailable) {
            // Greyed means strictly between 384 and 576. A grey of 0xA0 in each channel gives 480
            // and passes; at 0x50 it would look available, and at 0xD0 it would fade into a light
            // page.
            const int lightness = textLightness(listPage()->getCheckBox(item));
            EXPECT_GT(lightness, 3 * 0x80) << test.device->getIdentifier() << " " << item << ": not greyed";
            EXPECT_LT(lightness, 3 * 0xC0) << test.device->getIdentifier() << " " << item << ": hardly readable";
        }
        // Taken once, for the device with the most greyed items.
        if (test.device == &locked) screenshot(wizard, "qzm-wizard-greyed-screenshot.png");
        EXPECT_EQ(wizard->end(QZMWizard::kResultCancel, manager()), QZMWizard::kResultCancel);
        wizard->Destroy();
        wizard = nullptr;
        GuiSession::pump();
    }
}

TEST_F(WizardDialogTest, CancelAndCloseLeaveTheManagerEmpty) {
    {
        // Cancel on a settings page.
        auto& run = make<WizardControllerBenchmark>(disk, OperationDefaults());
        open(run);
        // One reading and one writing item; tick() raises no question, so none has to be answered
        // here.
        tick({0, 3});
        next();
        clickButton(wizard->getCancelButton());
        EXPECT_EQ(wizard->end(wizard->getRequestedResult(), manager()), QZMWizard::kResultCancel);
        // Cancel must also empty the controller, which lives on after the wizard, so its
        // operations are gone and not just left out of the queue.
        EXPECT_EQ(run.getOperation(0), nullptr);
        EXPECT_EQ(run.getOperation(3), nullptr);
        wizard->Destroy();
        wizard = nullptr;
    }
    {
        // The window manager's close during the modal run, on the list page.
        auto& run = make<WizardControllerDiagnostics>(disk, OperationDefaults());
        // A local dialog rather than the fixture's `wizard`, so TearDown doesn't touch it. run()
        // covers the whole sequence, from the first page to the result that end() gives elsewhere.
        QZMWizard dialog(main, "QZMWizard", wxSize(600, 400));
        // Queued beforehand because run() returns only when the dialog is closed. Capturing by
        // reference is fine: the dialog and this scope outlast the modal run. The wait makes sure
        // the list page is up before the close arrives.
        wxTheApp->CallAfter([&] {
            pumpUntil([&] { return dialog.getCurrentPage() != nullptr; }, 5);
            dialog.Close();
        });
        EXPECT_EQ(dialog.run(run, manager()), QZMWizard::kResultCancel);
        for (int32_t item = 0; item < run.getItemCount(); ++item) EXPECT_EQ(run.getOperation(item), nullptr);
    }
    // Covers both blocks, as they share the manager.
    EXPECT_EQ(manager().getOperationCount(), 0);
}

// Finish the controller refuses (the backup's image now on the card) queues
// nothing, says so, and ends as Cancel.
TEST_F(WizardDialogTest, ARefusedFinishIsToldAndQueuesNothing) {
    auto& run = make<WizardControllerRepair>(volume);
    open(run);
    // Set after the wizard opened and followed by end() directly, so no page gets to hold back
    // Finish and the controller has to refuse it.
    run.getBackup()->setFileName("");  // what a page would have refused
    // The message only informs: it offers the single answer 0x4 instead of the usual pair.
    answerNext(0x4, "Nothing queued", {0x4});
    // Finish goes in and Cancel comes out, so a caller has to go by the returned result, not by
    // the one requested.
    EXPECT_EQ(wizard->end(QZMWizard::kResultFinish, manager()), QZMWizard::kResultCancel);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(run.getOperation(WizardControllerRepair::itemBackup), nullptr);
    EXPECT_EQ(manager().getOperationCount(), 0);
}

// The repair wizard shows its own page for each ticked item, in item order,
// with the footer of that operation.
TEST_F(WizardDialogTest, RepairWizardShowsAPageForEveryTickedItem) {
    // A volume, because formatting is off on a whole disk and all four items are needed here.
    auto& run = make<WizardControllerRepair>(volume);
    // The backup page lets the wizard go on only with a file name. Nothing is written to it, as
    // the test never ends the run.
    run.getBackup()->setFileName((std::filesystem::temp_directory_path() / "card-backup.img").string());
    open(run);
    ASSERT_NE(listPage(), nullptr);
    // One answer is enough: wiping asks, and formatting and restoring then follow while it is
    // ticked. Backup is ticked from the start.
    answerNext(0x2, "The device will be overwritten");
    GuiSession::setCheckBox(listPage()->getCheckBox(WizardControllerRepair::itemWipe), true);
    GuiSession::setCheckBox(listPage()->getCheckBox(WizardControllerRepair::itemFormat), true);
    GuiSession::setCheckBox(listPage()->getCheckBox(WizardControllerRepair::itemRestore), true);
    EXPECT_EQ(asked, 1);
    using PageCheck = bool (*)(wxWindow*);
    // Backup and restore share one page class, so the type check can't tell them apart; the footer
    // does.
    struct Step {
        const char* page;
        PageCheck isPage;
        const char* footer;
    } const steps[] = {
        {"backup", isPage<QZMWizardPageBackupRestore>,
         "The image holds every byte of the card. Keep it until the repair is done."},
        {"wipe", isPage<QZMWizardPageWipe>, "Wiping destroys every file on the card."},
        {"format", isPage<QZMWizardPageFormat>, "Formatting gives the card an empty file system."},
        {"restore", isPage<QZMWizardPageBackupRestore>, "The image is written back over the whole card."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.page);
        next();
        wxWindow* page = wizard->getCurrentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(step.isPage(page));
        std::vector<wxString> texts;
        // Walks the whole window tree, since the footer may sit at any depth. It is a named
        // std::function because the lambda has to call itself.
        std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
            if (auto* text = dynamic_cast<WXUtils::TransparentText*>(window)) texts.push_back(text->GetLabel());
            for (wxWindow* child : window->GetChildren()) collect(child);
        };
        collect(page);
        // Compares whole labels, so a footer with extra or missing words fails.
        EXPECT_NE(std::find(texts.begin(), texts.end(), wxString::FromUTF8(step.footer)), texts.end());
    }
    // Restore is the last ticked item, so its page offers Finish.
    EXPECT_EQ(wizard->getNextLabel(), "Finish");
}

TEST_F(WizardDialogTest, APageTheBuildLacksLeavesOnlyCancel) {
    auto& run = make<WizardControllerBenchmark>(disk, OperationDefaults());
    // Only the list can be made, so the first settings page comes back null.
    open(run, [](WizardController& c, int32_t index, wxWindow* parent) {
        return index == 0 ? createWizardPage(c, index, parent) : nullptr;
    });
    next();
    // The wizard does move to page 1, although there is no window to show for it.
    EXPECT_EQ(wizard->getShownPageIndex(), 1);
    EXPECT_EQ(wizard->getCurrentPage(), nullptr);
    EXPECT_FALSE(wizard->getNextButton()->IsEnabled());
    // Going back is off too, even though the list page could be made again: Cancel is the only way
    // on.
    EXPECT_FALSE(wizard->getPreviousButton()->IsEnabled());
    clickButton(wizard->getCancelButton());
    EXPECT_EQ(wizard->end(wizard->getRequestedResult(), manager()), QZMWizard::kResultCancel);
    EXPECT_EQ(manager().getOperationCount(), 0);
}

// Needs no fixture and so no display, as it tests only the list behind the choice.
TEST(PatternPassSettingsTest, TheChoiceOffersThePassValue) {
    struct Case {
        uint32_t blocks;
        size_t entries;
        int index;
    };
    // The positions fit a list of powers of two from 1 to 1024, 11 entries, where 32 is at 5. A
    // value not in it is added in order: 100 comes after 64 at index 7 and makes 12 entries, and
    // 5000 goes to the end at 11.
    const Case cases[] = {{32, 11, 5}, {1, 11, 0}, {1024, 11, 10}, {100, 12, 7}, {3, 12, 2}, {5000, 12, 11}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> entries = PatternPassSettings::blockEntries(c.blocks);
        EXPECT_EQ(entries.size(), c.entries) << c.blocks;
        EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end())) << c.blocks;
        // Must stop the test on failure, because the index is used on the vector in the next line.
        ASSERT_EQ(PatternPassSettings::blockEntryIndex(c.blocks), c.index) << c.blocks;
        EXPECT_EQ(entries[static_cast<size_t>(c.index)], c.blocks);
    }
}

TEST_F(WizardDialogTest, SettingsPagesShowAndStoreThePassValues) {
    auto& run = make<WizardControllerBenchmark>(disk, OperationDefaults());
    // The controller's own operation, changed before the wizard opens, so the page has to read
    // these values rather than defaults. 100 is deliberately not a power of two.
    auto* pass = dynamic_cast<OperationPatternIO*>(run.getOperation(0));
    pass->setBlocksPerOperation(100);
    pass->setMaxTime(500);
    pass->setStartPositionPercent(29);
    open(run);
    next();
    EXPECT_EQ(wizard->GetTitle(), "Benchmark sequential read - settings");
    auto* page = dynamic_cast<QZMWizardPageConfigureBenchmark*>(wizard->getCurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getBlocksChoice()->GetStringSelection(), "100");
    // Showing the page must not round the pass's odd value to a listed one.
    EXPECT_EQ(pass->getBlocksPerOperation(), 100u);
    EXPECT_EQ(page->getMaxTimeSlider()->GetValue(), 500);
    // 500 is also the slider's upper end, so the value set above is shown at its limit and not
    // clipped.
    EXPECT_EQ(page->getMaxTimeSlider()->GetMax(), 500);
    // Not set above, so this is what the pass got when the controller was made with its defaults.
    EXPECT_EQ(page->getMaxDataSlider()->GetValue(), 200);
    EXPECT_EQ(page->getStartPositionSlider()->GetValue(), 29);
    EXPECT_NE(page->getMaxTimePrefix()->GetLabel().Find("500"), wxNOT_FOUND);

    page->getBlocksChoice()->SetStringSelection("1024");
    // SetStringSelection, like SetValue on the sliders below, sends no event, so the handler is
    // called by hand. It has to store the value in the pass and renew the label.
    page->onBlocksPerOperation();
    EXPECT_EQ(pass->getBlocksPerOperation(), 1024u);
    EXPECT_NE(page->getBlocksPrefix()->GetLabel().Find("1024"), wxNOT_FOUND);
    page->getStartPositionSlider()->SetValue(7);
    page->onStartPosition();
    EXPECT_EQ(pass->getStartPositionPercent(), 7);
    EXPECT_NE(page->getStartPositionPrefix()->GetLabel().Find("7%"), wxNOT_FOUND);
    page->getMaxDataSlider()->SetValue(1234);
    page->onMaxData();
    EXPECT_EQ(pass->getMaxMB(), 1234);

    // Back and forth: the page shows what the pass now holds.
    previous();
    next();
    // Must be fetched again: the earlier pointer belongs to the page that was left.
    page = dynamic_cast<QZMWizardPageConfigureBenchmark*>(wizard->getCurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getBlocksChoice()->GetStringSelection(), "1024");
    EXPECT_EQ(page->getStartPositionSlider()->GetValue(), 7);
    EXPECT_EQ(page->getMaxDataSlider()->GetValue(), 1234);
}

TEST_F(WizardDialogTest, DiagnosticPageSetsTheBlocks) {
    auto& run = make<WizardControllerDiagnostics>(volume, OperationDefaults());
    open(run);
    next();
    auto* page = dynamic_cast<QZMWizardPageConfigureDiagnostic*>(wizard->getCurrentPage());
    ASSERT_NE(page, nullptr);
    // The diagnostic page has no time limit, so there is no slider to return.
    EXPECT_EQ(page->getMaxTimeSlider(), nullptr);
    // 11 entries, because the pass's 32 is already in the list and nothing has to be added.
    EXPECT_EQ(page->getBlocksChoice()->GetCount(), 11u);
    EXPECT_EQ(page->getBlocksChoice()->GetStringSelection(), "32");
    page->getBlocksChoice()->SetStringSelection("1024");
    page->onBlocksPerOperation();
    // The change has to reach the controller's operation, and the footer, which quotes the number
    // of blocks, has to follow it.
    EXPECT_EQ(dynamic_cast<OperationPatternIO*>(run.getOperation(0))->getBlocksPerOperation(), 1024u);
    EXPECT_NE(page->getFooter()->GetLabel().Find("1024"), wxNOT_FOUND);
}
