// The program's controller with its shipped definition and texts, in this
// process under Xvfb: the wizard's pages, the options window's OK and Cancel,
// and page changes asked for from a page's own handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "FakeBackend.h"
#include "ControllerTeardown.h"
#include "ShippedProgram.h"
#include "discrec/Backend.h"
#include "framework/ConfigNode.h"
#include "framework/File.h"
#include "framework/Group.h"
#include "framework/OEMBlockStore.h"
#include "framework/Variant.h"
#include "framework/Utf.h"
#include "recovery-ui/BasePage.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/SavedFindsText.h"
#include "recovery-ui/PageFactory.h"
#include "recovery-ui/PageReview.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"
#include "recovery-ui/PageWelcome.h"
#include "recovery-ui/ScanPageState.h"
#include "recovery-ui/WindowMain.h"
#include "recovery-app/WorkDirectories.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ProgramEnvironment.h"

using namespace KXUI;

namespace {

// A second language with the texts the test looks at.
const char* const kGerman = R"(<?xml version="1.0" encoding="UTF-8"?>
<Translation ISOLanguageID="de" ISOCountryID="" EnglishLanguageName="German" EnglishCountryName=""
             LocalLanguageName="Deutsch" LocalCountryName="" WindowsLocaleID="0x0407">
  <Strings>
    <String ID="WindowMain.Title" Value="KX5 Dateirettung"/>
    <String ID="PageWelcome.Title" Value="Willkommen bei KX5"/>
    <String ID="PageWelcome.PageName" Value="Willkommen"/>
  </Strings>
</Translation>
)";

// Finds a window of that label below `parent`.
bool hasText(wxWindow* parent, const wxString& label) {
    // The search goes depth first and ends at the first hit. The label of `parent` itself is not
    // compared, and a label has to match as a whole: "Willkommen" does not find "Willkommen bei
    // KX5".
    for (wxWindow* child : parent->GetChildren()) {
        if (child->GetLabel() == label) return true;
        if (hasText(child, label)) return true;
    }
    return false;
}

// A page whose button asks for another page from inside its handler.
class SwitchingPage : public BasePage {
public:
    explicit SwitchingPage(wxWindow* parent) : BasePage(parent, wxID_ANY, wxDefaultPosition, wxSize(400, 300), 0) {
        button = new wxButton(this, wxID_ANY, "Go");
        // Button events are command events and travel up from the button to its parents, so
        // binding on the page catches the click without an ID.
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            KXController::get()->showPage(pkWelcome);
            // Still this page: the change waits until the handler has returned.
            stillCurrent = KXController::get()->getPage() == this;
            // Reads the button through the captured page after the change was asked for. Had
            // showPage destroyed the page at once, this would touch freed memory.
            label = button->GetLabel();
        });
    }
    void applyGraphics() override {}
    void applyTranslation() override {}
    void updateState() override {}
    void refreshData() override {}

    wxButton* button = nullptr;
    // Static, so a test can reset and read the results without going through a page that the
    // controller may already have replaced.
    inline static bool stillCurrent = false;
    inline static wxString label;
};

// Gives a test its own copy of the program folder, a fake disc backend and a started controller.
// Derived fixtures change the definition by overriding customerNameMode, which SetUp asks before
// the controller exists.
class KXControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        if (!std::filesystem::exists(ShippedProgram::folder() / "KX5.OEM")) GTEST_SKIP() << "KX5.OEM not built";
        ShippedProgram::copyTo(base(), false);
        // Written before the controller is built, so the second language is in place from its
        // start. The temporary stream closes at the end of the statement, which puts the text on
        // disk by then.
        std::ofstream(base() / "lng" / "de.lng") << kGerman;
        // The virtual call works here because SetUp runs on the finished object; from the
        // fixture's constructor it would reach the base version.
        if (customerNameMode()) enableCustomerNames();
        // The fake has to be in place before the controller is constructed, so that starting does
        // not depend on the recorders of the machine. The returned backend is kept for TearDown.
        previousBackend = DiscRec::replaceBackend(&recorders);
        // A fatal message becomes an exception that googletest reports as a failure, in place of a
        // box that would wait for somebody to close it.
        previousPresenter = Application::GUIController::setFatalErrorPresenter(
            [](const wxString& text, const wxString&) { throw std::runtime_error(text.utf8_string()); });
        controller = std::make_unique<KXController>("KX5.OEM", base().string() + "/");
        GuiSession::pump();
    }
    void TearDown() override {
        // The controller goes first, while the fake backend and the throwing presenter are still
        // installed. Restoring them earlier would let it shut down against the real ones.
        closeController(controller);
        // registerPage takes no controller, so a maker put in by a test outlasts that test's
        // controller. An empty maker takes its place before the next test starts.
        registerPage(pkTypeBrand, PageMaker());
        DiscRec::replaceBackend(previousBackend);
        Application::GUIController::setFatalErrorPresenter(previousPresenter);
    }

    std::filesystem::path base() const { return environment.folder().path() + "/base"; }

    // The shipped definition with "Settings/CustomerNameEnabled" switched on.
    virtual bool customerNameMode() const { return false; }
    void enableCustomerNames() {
        // Changes the copy below base(), so it has to run after copyTo and before the controller
        // reads the definition. A failed ASSERT leaves just this helper, not SetUp.
        ASSERT_TRUE(ShippedProgram::setDefinitionValue(base(), "Settings/CustomerNameEnabled", Variant(true)));
    }

    // Presses a button of the main window (10008 options, 10011 previous, 10012 next).
    void press(wxWindowID id) {
        wxWindow* button = controller->getMainWindow()->FindWindow(id);
        ASSERT_NE(button, nullptr);
        // The event is handled synchronously inside ProcessWindowEvent, as a click would be. The
        // pump afterwards lets page changes that were put off until the handler returned take
        // place.
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        GuiSession::pump();
    }

    // Runs `inside` once the options window is up (its modal loop runs it), then
    // presses its OK (10051) or Cancel (10052).
    void runOptions(const std::function<void(wxDialog&)>& inside, wxWindowID closeWith) {
        bool ran = false;
        // Queued before the button is pressed, because press(10008) does not return while the
        // modal window is open; the modal loop is what runs this function. Capturing by reference
        // works for the same reason: the locals outlive the call.
        wxTheApp->CallAfter([&] {
            auto* dialog = dynamic_cast<wxDialog*>(wxWindow::FindWindowById(10045));
            ASSERT_NE(dialog, nullptr);
            inside(*dialog);
            wxCommandEvent event(wxEVT_BUTTON, closeWith);
            event.SetEventObject(dialog->FindWindow(closeWith));
            dialog->FindWindow(closeWith)->ProcessWindowEvent(event);
            // Set last, so a failed ASSERT above, which merely leaves the lambda, or a window that
            // did not open shows up as `ran` still being false.
            ran = true;
        });
        press(10008);
        EXPECT_TRUE(ran);
    }

    static void chooseLanguage(wxDialog& dialog, const wxString& id) {
        auto* list = dynamic_cast<wxChoice*>(dialog.FindWindow(10046));
        ASSERT_NE(list, nullptr);
        for (unsigned item = 0; item < list->GetCount(); ++item) {
            auto* data = dynamic_cast<wxStringClientData*>(list->GetClientObject(item));
            // Entries are told apart by the language ID in their client data, not by the name
            // shown. If no entry carries the ID, the selection stays as it was.
            if (data != nullptr && data->GetData() == id) list->SetSelection(int(item));
        }
        // SetSelection raises no event in wxWidgets, so the choice event is sent by hand; without
        // it the window's handler would not hear of the new language.
        wxCommandEvent event(wxEVT_CHOICE, 10046);
        event.SetEventObject(list);
        list->ProcessWindowEvent(event);
    }

    // Declared first and so destroyed last: base() lies in its folder, and the controller works
    // there.
    ProgramEnvironment environment;
    std::unique_ptr<KXController> controller;
    DiscTest::FakeBackend recorders;  // available, no drives: no notice about disc recording
    DiscRec::Backend* previousBackend = nullptr;
    Application::GUIController::FatalErrorPresenter previousPresenter;
};

}  // namespace

// SetUp alone brings up the window and the page; the test asks for no page itself.
TEST_F(KXControllerTest, StartsOnTheWelcomePage) {
    ASSERT_NE(controller->getMainWindow(), nullptr);
    EXPECT_TRUE(controller->getMainWindow()->IsShown());
    EXPECT_EQ(controller->getPageKind(), pkWelcome);
    EXPECT_EQ(controller->getMainWindow()->GetTitle(), "KX5 File Recovery");
    EXPECT_TRUE(hasText(controller->getPage(), "Welcome to KX5 File Recovery"));
    // No card program beside the test: the standard variant.
    EXPECT_FALSE(controller->hasCompanionProgram());
}

// The shipped texts tell damaged finds apart from whole ones: on the scan's
// last line, on the save page's and the Completed page alike, and in a
// find's information.
TEST_F(KXControllerTest, TextsCountDamagedFindsApart) {
    // Fills the variables into the text of that key and returns UTF-8, so the results compare byte
    // for byte with the literals here, curly quotes included.
    const auto text = [&](const std::string& key, const Translation::Variables& variables) {
        return Utils::toUTF8(controller->translateWith(key, variables));
    };
    // The last two counts are the files found and the damaged ones among them. 49 with 0 damaged
    // gives the plain count; 49 with 1 damaged gives 48 whole and 1 damaged.
    const Translation::Variables none = makeScanProgressVariables(100, "Gone.", 0, 0, 49, 256, 5, 0);
    const Translation::Variables one = makeScanProgressVariables(100, "Gone.", 0, 0, 49, 256, 5, 1);
    for (const char* word : {"ScanCompleted", "ScanCompletedErrors", "ScanCanceled", "ScanCanceledErrors",
                             "ScanFailed", "ScanFailedErrors"}) {
        const std::string key = std::string("PageScan.Progress") + word;
        EXPECT_NE(text(key, one).find("49 files found (48 whole, 1 damaged)"), std::string::npos) << text(key, one);
        EXPECT_NE(text(key, none).find("49 files found"), std::string::npos) << text(key, none);
        // Searching with the closing bracket ties the check to the breakdown after the count,
        // which has to vanish when nothing is damaged.
        EXPECT_EQ(text(key, none).find("damaged)"), std::string::npos) << text(key, none);
    }
    Translation::Variables saved;
    saved.assign("Folder", "/home/user/Recovered");
    saved.assign("FileCount", "50");
    saved.assign("FilesFailed", "1");
    saved.assign("FilesUnsaved", "1");
    saved.assign("Reason", "Gone.");
    // Adds the saved counts to the variables set above: 49 saved, 1 of them damaged, leaves 48
    // whole. The same object is assigned again further down, so a later call has to replace what
    // this one left.
    KXUI::SavedFindsText::assignSavedCounts(saved, 49, 1);
    const std::string apart = " (48 whole, 1 damaged, with “partial” in the name)";
    // rfind with position 0 can match at the very start only, so a result of 0 means the text
    // begins with the expected words.
    EXPECT_EQ(text("PageCompleted.LabelInfoText", saved).rfind("49 files were saved" + apart + " in", 0), 0u)
        << text("PageCompleted.LabelInfoText", saved);
    // The save page's last line says the same as the Completed page.
    EXPECT_EQ(text("PageSave.LabelSaveStatusCompletedNoErrors", saved), "Done: all 49 files were saved" + apart + ".");
    const char* saveEnds[] = {"CompletedNoErrors", "CompletedSomeErrors", "FailedNoErrors", "FailedSomeErrors",
                              "CancelledNoErrors", "CancelledSomeErrors"};
    for (const char* end : saveEnds) {
        const std::string key = std::string("PageSave.LabelSaveStatus") + end;
        // Right after the count of the files saved.
        EXPECT_NE(text(key, saved).find("49 "), std::string::npos) << text(key, saved);
        EXPECT_NE(text(key, saved).find(" saved" + apart), std::string::npos) << text(key, saved);
    }
    // Same variables, now with no damaged file: the breakdown assigned before has to be gone, or
    // "damaged" would still appear in the texts below.
    KXUI::SavedFindsText::assignSavedCounts(saved, 49, 0);
    EXPECT_EQ(text("PageCompleted.LabelInfoText", saved).rfind("49 files were saved in\n/home/user/Recovered\n", 0), 0u)
        << text("PageCompleted.LabelInfoText", saved);
    EXPECT_EQ(text("PageSave.LabelSaveStatusCompletedNoErrors", saved), "Done: all 49 files were saved.");
    for (const char* end : saveEnds) {
        const std::string key = std::string("PageSave.LabelSaveStatus") + end;
        EXPECT_EQ(text(key, saved).find("damaged"), std::string::npos) << text(key, saved);
        EXPECT_EQ(text(key, saved).find("ERROR"), std::string::npos) << text(key, saved);
    }
    // Finds whose end is only not proven are told as not checked, never as
    // damaged, each count shown only when not zero.
    const struct {
        // The first pair feeds the scan's line, the second the texts about saving. They may
        // differ: in the second case 49 found less 1 damaged and 3 unchecked leaves 45 whole,
        // while 49 saved less 1 and 2 leaves 46.
        int32_t damaged, unchecked;
        uint32_t savedDamaged, savedUnchecked;
        const char* found;
        const char* saved;
    } apartCases[] = {
        {0, 3, 0, 3, "49 files found (46 whole, 3 not checked)", "49 files were saved (46 whole, 3 not checked, with “partial” in the name) in"},
        {1, 3, 1, 2, "49 files found (45 whole, 1 damaged, 3 not checked)", "49 files were saved (46 whole, 1 damaged, 2 not checked, with “partial” in the name) in"},
        {2, 0, 2, 0, "49 files found (47 whole, 2 damaged)", "49 files were saved (47 whole, 2 damaged, with “partial” in the name) in"},
    };
    for (const auto& c : apartCases) {
        SCOPED_TRACE(c.found);
        const Translation::Variables found =
            makeScanProgressVariables(100, "Gone.", 0, 0, 49, 256, 5, c.damaged, c.unchecked);
        for (const char* word : {"ScanCompleted", "ScanCanceled", "ScanFailedErrors"}) {
            const std::string line = text(std::string("PageScan.Progress") + word, found);
            EXPECT_NE(line.find(c.found), std::string::npos) << line;
        }
        KXUI::SavedFindsText::assignSavedCounts(saved, 49, c.savedDamaged, c.savedUnchecked);
        EXPECT_EQ(text("PageCompleted.LabelInfoText", saved).rfind(c.saved, 0), 0u)
            << text("PageCompleted.LabelInfoText", saved);
        // Applies to the first case, where 3 files are unchecked and none is damaged: unchecked
        // files alone must not bring the word "damaged" into the save line.
        if (c.savedDamaged == 0) {
            EXPECT_EQ(text("PageSave.LabelSaveStatusCompletedNoErrors", saved).find("damaged"), std::string::npos);
        }
    }
    // One object is used for all four checks, so values set earlier stay. The text picks in this
    // order: a block count above zero, then a reason, then "end missing".
    Translation::Variables blocks;
    blocks.assign("UnreadableBlocks", "128");
    EXPECT_EQ(text("MetaInfo.Damaged.Value", blocks), "128 blocks not read");
    blocks.assign("UnreadableBlocks", "0");
    EXPECT_EQ(text("MetaInfo.Damaged.Value", blocks), "end missing");
    blocks.assign("Reason", "other data inside");
    EXPECT_EQ(text("MetaInfo.Damaged.Value", blocks), "other data inside");
    // "Reason" is still set from the step before, so this shows which of the two wins when both
    // are there.
    blocks.assign("UnreadableBlocks", "5");
    EXPECT_EQ(text("MetaInfo.Damaged.Value", blocks), "5 blocks not read") << "the blocks first";
}

// The scan page's line about the unreadable areas met: none, nothing shown;
// else how many, their blocks and the time spent on them, for a person.
TEST_F(KXControllerTest, TheUnreadableAreasLineCountsAreasBlocksAndTime) {
    Translation::Variables none;
    // The return value says whether there is a line to show at all; an empty tally gives false.
    EXPECT_FALSE(makeUnreadableAreaVariables(KXApp::UnreadableAreaTally{}, none));
    struct Case {
        // Areas, blocks and milliseconds, in that order. Times are cut, not rounded: 45'999 gives
        // 45 s, and 3'725'000, which is 1 h 2 min 5 s, drops the seconds. The block count of the
        // last case does not fit in 32 bits.
        KXApp::UnreadableAreaTally areas;
        const char* text;
    };
    const Case cases[] = {
        {{1, 1, 400}, "1 failing area (1 block not read), less than 1 s spent reading it"},
        {{2, 128, 45'999}, "2 failing areas (128 blocks not read), 45 s spent reading them"},
        {{3, 2048, 65'000}, "3 failing areas (2048 blocks not read), 1 min 5 s spent reading them"},
        {{40, 9'000'000'000ull, 3'725'000}, "40 failing areas (9000000000 blocks not read), 1 h 2 min spent reading them"},
    };
    for (const Case& c : cases) {
        Translation::Variables variables;
        ASSERT_TRUE(makeUnreadableAreaVariables(c.areas, variables));
        EXPECT_EQ(Utils::toUTF8(controller->translateWith("PageScan.UnreadableAreas", variables)), c.text);
    }
    // Blocks the time left unasked are told apart: not known to be unreadable.
    for (const auto& [notAsked, text] :
         {std::pair<uint64_t, const char*>{1, "One of these blocks was not asked alone twice before the time for failing "
                                              "areas ran out: it is not known to be unreadable."},
          {300, "300 of these blocks were not asked alone twice before the time for failing areas ran out: they are not "
                "known to be unreadable."}}) {
        Translation::Variables variables;
        // The fourth member counts the blocks not asked. The other three are the same in both
        // rounds, so 1 or 300 alone decides between the singular and the plural text.
        ASSERT_TRUE(makeUnreadableAreaVariables({2, 400, 1'000, notAsked}, variables));
        EXPECT_EQ(Utils::toUTF8(controller->translateWith("PageScan.BlocksNotAsked", variables)), text);
    }
    // Areas asked again once the rest was read: blocks read leave the count, an
    // area read whole leaves it too, the time adds up.
    KXApp::UnreadableAreaTally tally;
    // The three areas add up to 200 blocks and 7'000 ms. retried takes the blocks before, the
    // blocks still unread and the time: 64 to 0 removes an area and leaves 136 blocks, then 128 to
    // 100 keeps its area and leaves 108. The time reaches 39'000 ms.
    tally.add(128, 5'000);
    tally.add(64, 1'000);
    tally.add(8, 1'000);
    tally.retried(64, 0, 2'000);
    tally.retried(128, 100, 30'000);
    EXPECT_EQ(tally, (KXApp::UnreadableAreaTally{2, 108, 39'000}));
    // Starts from the 100 blocks the previous retry left, not from the 128 first added. With the 8
    // below, areas and blocks are both down to zero.
    tally.retried(100, 0, 1'000);
    tally.retried(8, 0, 1'000);
    Translation::Variables variables;
    // 41'000 ms are on record by now, but time without an area gives no line.
    EXPECT_FALSE(makeUnreadableAreaVariables(tally, variables));
}

TEST_F(KXControllerTest, NextAndPreviousWalkThePagesAndFinishCloses) {
    press(10011);  // Previous on the Welcome page: nothing
    EXPECT_EQ(controller->getPageKind(), pkWelcome);
    // The choices the type and device pages wait for.
    const std::string image = environment.folder().write("card.img", std::string(64 * 1024, '\0'));
    // The path of the image also serves as the name of the device to select, so the file has to be
    // opened before it is chosen.
    ASSERT_NE(controller->openImageFile(image), nullptr);
    controller->setSelectedDevice(image);
    controller->setCategoryEnabled(0, true);
    controller->setSelectedBrand("Canon");
    // Relies on the page kinds being consecutive numbers in the order of the wizard: one press of
    // Next has to raise the kind by exactly one.
    for (int32_t kind = pkTypeBrand; kind <= pkCompleted; ++kind) {
        press(10012);
        EXPECT_EQ(controller->getPageKind(), kind);
        ASSERT_NE(controller->getPage(), nullptr);
        EXPECT_EQ(controller->getPage()->GetParent(), controller->getMainWindow()->getPagePanel());
    }
    press(10011);
    EXPECT_EQ(controller->getPageKind(), pkSave);
    press(10012);
    EXPECT_EQ(controller->getPageKind(), pkCompleted);
    // Finish on the last page closes the main window once nothing runs (a
    // close is refused while the scan or save thread of the walk still ends).
    for (int round = 0; round < 1000 && controller->isBusy(); ++round) {
        // The timer handler is called by hand between pumps, so the controller can take note of a
        // thread that ended. With 1000 rounds of 10 ms the wait gives up after about ten seconds
        // of sleep.
        controller->onTimer();
        GuiSession::pump();
        wxMilliSleep(10);
    }
    press(10012);
    // The controller outlives its window and can still be asked: no window, and no page kind
    // either.
    EXPECT_EQ(controller->getMainWindow(), nullptr);
    EXPECT_EQ(controller->getPageKind(), pkNone);
}

TEST_F(KXControllerTest, OptionsOkWithANewLanguageRetranslatesWindowAndPage) {
    runOptions([](wxDialog& dialog) { chooseLanguage(dialog, "de"); }, 10051);
    EXPECT_EQ(controller->getMainWindow()->GetTitle(), "KX5 Dateirettung");
    EXPECT_TRUE(hasText(controller->getPage(), "Willkommen bei KX5"));
    // Labels are compared whole, so the page's own "Willkommen bei KX5" cannot satisfy this check.
    EXPECT_TRUE(hasText(controller->getMainWindow(), "Willkommen"));  // the header's page name
    EXPECT_EQ(controller->getConfiguration()->getValue("Language").getString(), "de");
}

TEST_F(KXControllerTest, OptionsCancelChangesNothing) {
    // German is really selected before Cancel is pressed, so this covers a pending choice being
    // dropped, not just a window closed untouched.
    runOptions([](wxDialog& dialog) { chooseLanguage(dialog, "de"); }, 10052);
    EXPECT_EQ(controller->getMainWindow()->GetTitle(), "KX5 File Recovery");
    EXPECT_TRUE(hasText(controller->getPage(), "Welcome to KX5 File Recovery"));
    EXPECT_FALSE(controller->getConfiguration()->hasValue("Language"));
}

TEST_F(KXControllerTest, APageChangeFromAPageHandlerWaitsUntilItReturns) {
    // Registered while the Welcome page is up; the maker is used when Next builds the page of this
    // kind.
    registerPage(pkTypeBrand, [](wxWindow* parent) { return new SwitchingPage(parent); });
    press(10012);
    auto* page = dynamic_cast<SwitchingPage*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    // The flag is static and may hold a value from an earlier run, so it is reset before the
    // click.
    SwitchingPage::stillCurrent = false;
    wxCommandEvent event(wxEVT_BUTTON, page->button->GetId());
    event.SetEventObject(page->button);
    // Sent directly and not through press(), which pumps events afterwards: the change would then
    // be done before the checks below could see that it waits.
    page->button->ProcessWindowEvent(event);
    EXPECT_TRUE(SwitchingPage::stillCurrent);
    EXPECT_EQ(SwitchingPage::label, "Go");
    EXPECT_EQ(controller->getPageKind(), pkTypeBrand);
    // Carries out the waiting change. `page` may be gone after this and must not be used any more.
    GuiSession::pump();
    EXPECT_EQ(controller->getPageKind(), pkWelcome);
}

TEST_F(KXControllerTest, CloseIsRefusedWhileAScanRunsAndAForcedCloseStopsTheScanFirst) {
    // A large image of zeros keeps the scan busy for a while.
    const std::string image = environment.folder() / "card.img";
    // An empty file stretched to 2 GiB reads as zeros without having to be written. The ull suffix
    // is needed because 2 shifted by 30 does not fit in a 32-bit int.
    std::filesystem::resize_file(environment.folder().write("card.img", ""), 2ull << 30);
    controller->rescanDevices();
    // Work files go below the test's folder only.
    WorkDirectories& directories = controller->getWorkDirectories();
    std::string text;
    // Builds entries joined by ";" with four fields split by "|": the volume, a folder such as
    // work0, then "true|1" for the first entry and "false|2" for the others. The volumes come from
    // the present entries, so load() has to wait until the loop is done.
    for (size_t i = 0; i < directories.size(); ++i) {
        if (i > 0) text += ";";
        text += directories.at(i).volume + "|" + environment.folder() / ("work" + std::to_string(i)) + "|" +
                (i == 0 ? "true|1" : "false|2");
    }
    directories.load(text);
    ASSERT_NE(controller->openImageFile(image), nullptr);
    controller->setSelectedDevice(image);
    for (int32_t category = 0; category < 4; ++category) controller->setCategoryEnabled(category, true);
    controller->setDefaultScanMode();
    controller->applyFileTypeFilter();
    controller->startScan();
    // Without a running scan the refused close below would prove nothing, so the test stops here
    // if the thread did not start.
    ASSERT_TRUE(controller->hasScanThread());

    WindowMain* window = controller->getMainWindow();
    // An unforced close may be vetoed by its handler, and Close then returns false. The window has
    // to remain the same object, with the scan still going.
    EXPECT_FALSE(window->Close(false));
    EXPECT_EQ(controller->getMainWindow(), window);
    EXPECT_TRUE(controller->hasScanThread());

    // Logout: the close cannot be refused; the scan is cancelled and waited for.
    EXPECT_TRUE(window->Close(true));
    // Checked before any pumping: the controller has let go of the window and the scan has ended
    // by the time Close returns. `window` must not be used from here on.
    EXPECT_EQ(controller->getMainWindow(), nullptr);
    EXPECT_FALSE(controller->isBusy());
    // wxWidgets deletes a closed top-level window later, while handling events, so this gives it
    // the chance before TearDown.
    GuiSession::pump();
}

class KXControllerCustomerNameTest : public KXControllerTest {
protected:
    // SetUp reads this before it builds the controller, which therefore starts with the setting
    // already in its definition.
    bool customerNameMode() const override { return true; }
};

// The review page's "Change folder" caption stands only with its button: gone
// with customer names, where the folder is not changed there.
void expectDestinationButtonShown(KXController& controller, bool shown) {
    controller.showPage(pkReview);
    GuiSession::pump();
    auto* page = dynamic_cast<PageReview*>(controller.getPage());
    ASSERT_NE(page, nullptr);
    // Button and caption are separate widgets with a shown state of their own, so both are asked;
    // hiding one does not hide the other.
    EXPECT_EQ(page->getDestinationButton()->IsShown(), shown);
    EXPECT_EQ(page->getDestinationButtonCaption()->IsShown(), shown);
}

TEST_F(KXControllerTest, TheReviewPageOffersToChangeTheFolder) { expectDestinationButtonShown(*controller, true); }

TEST_F(KXControllerCustomerNameTest, TheReviewPageShowsNoChangeFolderCaptionWithoutItsButton) {
    expectDestinationButtonShown(*controller, false);
}

TEST_F(KXControllerCustomerNameTest, NextWaitsForANameThatCanBeAFolder) {
    auto* page = dynamic_cast<PageWelcome*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    wxTextCtrl* field = page->getCustomerNameField();
    EXPECT_TRUE(field->IsShown());
    wxWindow* next = controller->getMainWindow()->FindWindow(10012);
    // With the field still empty, Next has to be disabled from the start, before any text event.
    EXPECT_FALSE(next->IsEnabled());

    // Blanks at the end are cut and one at the start is kept. A name of blanks, one with a slash
    // and ".." store an empty name: after "Miller" the blanks have to clear it, not leave the
    // former name standing.
    struct Case {
        const char* typed;
        bool next;
        const char* stored;
    };
    const Case cases[] = {
        {"Miller  ", true, "Miller"},
        {"   ", false, ""},
        {"a/b", false, ""},
        {"..", false, ""},
        {" Smith", true, " Smith"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        field->SetValue(wxString::FromUTF8(c.typed));  // raises the text event
        GuiSession::pump();
        EXPECT_EQ(next->IsEnabled(), c.next);
        EXPECT_EQ(Utils::toUTF8(controller->customerName), c.stored);
    }
}

namespace {

// A page that records what the controller asks of it.
class RecordingPage : public BasePage {
public:
    explicit RecordingPage(wxWindow* parent) : BasePage(parent, wxID_ANY, wxDefaultPosition, wxSize(400, 300), 0) {}
    // The overrides append a short word to one shared list, so a test can check the order and
    // number of calls as well as that they happened.
    void applyGraphics() override { calls.push_back("graphics"); }
    void applyTranslation() override { calls.push_back("translation"); }
    void updateState() override { calls.push_back("state"); }
    void refreshData() override { calls.push_back("data"); }
    void refreshDeviceList() override { calls.push_back("devices"); }

    // Static because the controller creates the page through the registered maker. The list
    // survives the page, so tests clear it before the part they look at.
    inline static std::vector<std::string> calls;
};

// Types the key through the controller's key-sequence filter.
int typeKey(KXController& controller, int keyCode) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = keyCode;
    // Control and Alt are both set to match the wxMOD_CONTROL | wxMOD_ALT that the tests register.
    // The filter's answer is returned: -1 lets the key go on, Event_Processed swallows it.
    event.SetControlDown(true);
    event.SetAltDown(true);
    return controller.filterKeyEvent(event);
}

// Recorders whose list cannot be read: a start-up failure that is no
// definition error.
class UnreadableRecorders : public DiscTest::FakeBackend {
public:
    std::vector<std::string> listDrives() override { throw std::runtime_error("drive list unreadable"); }
};

// Runs in a child process: the presenter prints what the box would show.
void startWithUnreadableRecorders(const std::filesystem::path& base) {
    // Declared before the controller, so it outlives it. Nothing is put back afterwards, because
    // the replaced backend and presenter end with the child process.
    UnreadableRecorders recorders;
    DiscRec::replaceBackend(&recorders);
    // Unlike the fixture's presenter, this one returns after printing, so ending the process is
    // left to the controller.
    Application::GUIController::setFatalErrorPresenter([](const wxString& text, const wxString& caption) {
        std::fprintf(stderr, "box[%s|%s]\n", caption.utf8_string().c_str(), text.utf8_string().c_str());
    });
    // The constructor is expected not to return. If it did, this function would end normally and
    // the death test would fail.
    KXController controller("KX5.OEM", base.string() + "/");
}

}  // namespace

TEST_F(KXControllerTest, ReloadOEMSequenceReappliesTheDefinitionAndTextsToWindowAndPage) {
    controller->registerKeySequence("ReloadOEM", {{wxMOD_CONTROL | wxMOD_ALT, 'R'}});
    registerPage(pkTypeBrand, [](wxWindow* parent) { return new RecordingPage(parent); });
    controller->showPage(pkTypeBrand);
    GuiSession::pump();
    // Drops the calls made while the page was being shown, so the list compared below holds those
    // of the reload alone.
    RecordingPage::calls.clear();

    // Definition and texts changed on disk while the program runs.
    ASSERT_TRUE(ShippedProgram::setDefinitionValue(base(), "UI/Styles/Main/BackgroundColor", Variant(int32_t(0x00123456))));
    const std::filesystem::path texts = base() / "lng" / "en.lng";
    std::string english = environment.folder().read(texts.string());
    const std::string title = R"(ID="WindowMain.Title" Value="KX5 File Recovery")";
    // replace() would throw if the entry were not found; the check names the cause first.
    // Searching for the ID together with its value keeps other texts untouched.
    ASSERT_NE(english.find(title), std::string::npos);
    english.replace(english.find(title), title.size(), R"(ID="WindowMain.Title" Value="KX5 Reloaded")");
    std::ofstream(texts) << english;

    EXPECT_EQ(typeKey(*controller, 'X'), -1);  // not a sequence: the key goes on
    // The changed files alone have no effect; the old title stays until the sequence is typed.
    EXPECT_EQ(controller->getMainWindow()->GetTitle(), "KX5 File Recovery");
    EXPECT_EQ(typeKey(*controller, 'R'), wxEventFilter::Event_Processed);
    EXPECT_EQ(controller->getMainWindow()->GetTitle(), "KX5 Reloaded");
    // The lowest byte of the colour number is red: 0x00123456 gives red 0x56, green 0x34 and blue
    // 0x12.
    EXPECT_EQ(controller->getMainWindow()->getPagePanel()->GetBackgroundColour(), wxColour(0x56, 0x34, 0x12));
    EXPECT_EQ(RecordingPage::calls, (std::vector<std::string>{"graphics", "translation", "data", "state"}));
}

TEST_F(KXControllerTest, MountSequenceRescansOnTheDevicePageOnly) {
    // A sequence of two keys: M alone must not start anything, N right after it completes it.
    controller->registerKeySequence("Mount", {{wxMOD_CONTROL | wxMOD_ALT, 'M'}, {wxMOD_CONTROL | wxMOD_ALT, 'N'}});
    registerPage(pkDevice, [](wxWindow* parent) { return new RecordingPage(parent); });
    RecordingPage::calls.clear();
    typeKey(*controller, 'M');
    EXPECT_EQ(typeKey(*controller, 'N'), wxEventFilter::Event_Processed);
    // The completed sequence leaves the rescan to idle time, so the idle handler is called by hand
    // before looking at the list.
    controller->onIdle();
    EXPECT_TRUE(RecordingPage::calls.empty());  // the Welcome page has no devices to rescan

    controller->showPage(pkDevice);
    controller->onIdle();  // the rescan of a page that has just been shown
    RecordingPage::calls.clear();
    typeKey(*controller, 'M');
    controller->onIdle();
    EXPECT_TRUE(RecordingPage::calls.empty());
    typeKey(*controller, 'N');
    controller->onIdle();
    // Exactly one entry: the sequence asks for one refresh of the devices and for no other page
    // update.
    EXPECT_EQ(RecordingPage::calls, std::vector<std::string>{"devices"});
}

TEST(KXControllerStartTest, AnyStartFailureEndsWithTheFatalMessageAndExitCodeOne) {
    KX_REQUIRE_GUI();
    if (!std::filesystem::exists(ShippedProgram::folder() / "KX5.OEM")) GTEST_SKIP() << "KX5.OEM not built";
    ProgramEnvironment environment;
    const std::filesystem::path base = environment.folder().path() + "/base";
    ShippedProgram::copyTo(base, false);
    // In this style the child starts the test program anew and runs this test up to the death
    // statement, rather than going on from a bare fork of a process with an open display
    // connection and perhaps threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is matched against what the child wrote to stderr. Brackets, bars and
    // parentheses are escaped because they are meant literally.
    EXPECT_EXIT(startWithUnreadableRecorders(base), ::testing::ExitedWithCode(1),
                "box\\[Fatal Error\\|The program could not start \\(drive list unreadable\\)");
}
