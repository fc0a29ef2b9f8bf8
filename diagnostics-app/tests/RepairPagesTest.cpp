// The repair wizard's backup, restore, wipe and format pages hosted in a plain
// frame over a started controller: what reaches the operations, the refused
// image files, the remembered folder, and a screenshot of each page.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <set>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "FixedTicks.h"
#include "../../diagnostics-ops/tests/TestDevices.h"
#include "diagnosticsapp/ImageFileChoice.h"
#include "widgets/TransparentText.h"
#include "diagnosticsapp/QZMWizardPageOperationList.h"
#include "QZMFixture.h"
#include "diagnosticsapp/QZMWizardPageBackupRestore.h"
#include "diagnosticsapp/QZMWizardPageFormat.h"
#include "diagnosticsapp/QZMWizardPageWipe.h"
#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationFormat.h"
#include "diagnosticsops/OperationWipe.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/ConfigNode.h"
#include "framework/FileSystem.h"
#include "framework/Translation.h"
#include "framework/TranslationManager.h"
#include "framework/Utf.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "uiwindows/MessageButtons.h"
#include "uiwindows/MessageWindow.h"

using EngineTesting::FakeDeviceManager;
using EngineTesting::FakeDeviceSetup;
using Outcome = ImageFileChoice::Outcome;

namespace {

// Ticks `items` on the list page and goes on to the first settings page.
void leaveList(WizardController& wizard, std::set<int32_t> items) {
    Ticks ticks(std::move(items));
    wizard.reset();
    wizard.setListPage(&ticks);
    // With {0, 1} ticked this moves to page 1. With {0, 3} it also moves to page 1, and a further
    // nextPage gives page 4, so item n has page n + 1 and the pages of unticked items are passed
    // over.
    wizard.nextPage();
    wizard.leavePage(0);
}

// Setting a wx control in code (SetSelection, SetValue) emits no event, so the tests deliver it
// themselves. ProcessEvent runs the handlers before it returns, and the effects can be checked on
// the next line. `value` is the entry index for a choice and 0 or 1 for a checkbox; for a button
// it is just 0.
void send(wxWindow* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

// A card with one volume mounted at mnt/, a frame to host one page, and the
// repair wizard on the card.
class RepairPagesTest : public QZMFixture {
protected:
    // Builds the controller itself instead of calling startProgram, because these tests need no
    // main window; `main` stays null and the base TearDown passes over its worker and window
    // steps. After a skip or a failed ASSERT here the test body does not run but TearDown still
    // does, so the members may be null there.
    void SetUp() override {
        if (!GuiSession::start()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
        // Comes before the controller, which has to start in the fresh folders; the base TearDown
        // ends the two in the opposite order.
        environment = std::make_unique<ProgramEnvironment>();
        mountPoint = scratch / "mnt";
        std::filesystem::create_directories(mountPoint);
        std::filesystem::create_directories(scratch / "images");
        controller = std::make_unique<QZMController>(
            "QZM.OEM", std::string(KX_APPS_BINARY_DIR) + "/QZM/", [this] {
                auto manager = std::make_unique<FakeDeviceManager>();
                FakeDeviceSetup disk;
                disk.identifier = "PD:card";
                disk.uniquePath = scratch / "card.img";
                // The restore test writes images of 4096 * 512 = 2097152 bytes to match this card,
                // so the two counts have to change together.
                disk.blockCount = 4096;
                disk.readOnly = false;
                // Disk and volume name each other by identifier. The count of one logical device
                // asserted below depends on this link.
                disk.logicalIds = {"LD:card1"};
                manager->plugPhysical(disk);
                FakeDeviceSetup volume;
                volume.identifier = "LD:card1";
                volume.uniquePath = scratch / "card1.img";
                volume.blockCount = 4000;
                volume.readOnly = false;
                // Ties the scratch folder mnt/ to the card: files chosen below it are what the
                // image pages must refuse as lying on the device.
                volume.mountPoints = {mountPoint};
                volume.physicalIds = {"PD:card"};
                manager->plugLogical(volume);
                return manager;
            });
        controller->start();
        ASSERT_TRUE(controller->refreshDeviceList());
        // The pointer comes from the controller and is not freed here. It is looked up after the
        // refresh, which fills the list.
        card = controller->findPhysicalDevice("PD:card");
        ASSERT_NE(card, nullptr);
        ASSERT_EQ(card->getLogicalDeviceCount(), 1u);
        wizard = std::make_unique<WizardControllerRepair>(*card);
        frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxDefaultSize);
        frame->SetClientSize(460, 300);
    }
    void TearDown() override {
        // A top-level wx window is not deleted at once by Destroy but queued; the pump afterwards
        // lets the toolkit delete it together with its pages, while the wizard those pages were
        // given still exists.
        if (frame != nullptr) frame->Destroy();
        GuiSession::pump();
        // The wizard was built on a device of the controller, so it goes before the base TearDown
        // resets the controller.
        wizard.reset();
        QZMFixture::TearDown();
    }

    template <class Page>
    void show(Page* page) {
        // imagePage already shows its page and the screenshot test shows it again. A window can be
        // in one sizer at a time, so a second call keeps the sizer and only lays out anew.
        if (page->GetContainingSizer() == nullptr) {
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(page, 1, wxEXPAND);
            // The frame takes ownership of the sizer and deletes the one it had. A page shown
            // earlier should be destroyed first, or it stays a child of the frame that no sizer
            // places.
            frame->SetSizer(sizer);
        }
        frame->Layout();
        frame->Show();
        GuiSession::pump();
    }

    // Makes the page with its three dialogs replaced by callbacks that record the call and answer
    // from `chosen` and `agree`. They read those members when called, so a test sets them just
    // before browsing. The page is a child of the frame and is destroyed with it unless a test
    // does so earlier.
    QZMWizardPageBackupRestore* imagePage(int32_t item) {
        auto* page = new QZMWizardPageBackupRestore(frame, wxSize(400, 300), *wizard);
        page->setFileChooser([this](const QZMWizardPageBackupRestore::FileRequest& request) {
            requests.push_back(request);
            return chosen;
        });
        page->setAsker([this](const wxString& message, const wxString&) {
            questions.push_back(message.utf8_string());
            return agree;
        });
        page->setMessenger([this](const wxString& message, const wxString&) {
            messages.push_back(message.utf8_string());
        });
        // Fills the page from the operation, including the file name field, so whatever the
        // operation should show has to be set before imagePage is called.
        page->setOperation(wizard->getOperation(item));
        show(page);
        return page;
    }

    static std::string text(wxWindow* window) { return window->GetLabel().utf8_string(); }
    // Expected texts come from the same translations the pages use, so a changed wording does not
    // break the tests, while a page using another key does.
    std::string translated(const std::string& key) {
        return Utils::toUTF8(controller->translate(key, Translation::Variables()));
    }

    // Ends with the fixture object, after TearDown, and so outlasts the controller and the wizard
    // that were given paths in it.
    ScratchFolder scratch;
    std::string mountPoint;
    QZMDevice* card = nullptr;
    std::unique_ptr<WizardControllerRepair> wizard;
    wxFrame* frame = nullptr;
    // One entry for each time the selector was opened; back() is the latest. Like `questions` and
    // `messages` it is not cleared within a test, so counts add up over the steps.
    std::vector<QZMWizardPageBackupRestore::FileRequest> requests;
    wxString chosen;  // what the file selector answers
    bool agree = false;  // the answer to the question before replacing a file
    std::vector<std::string> questions;
    std::vector<std::string> messages;
};

TEST_F(RepairPagesTest, BackupPageTakesOnlyAnImageOffTheCard) {
    leaveList(*wizard, {0, 1});
    ASSERT_EQ(wizard->getPageIndex(), 1);
    QZMWizardPageBackupRestore* page = imagePage(WizardControllerRepair::itemBackup);
    OperationBackupRestore* backup = wizard->getBackup();
    EXPECT_TRUE(page->getFileNameField()->GetValue().empty());
    // Without an image name the wizard must not go on; the loop below checks the same link between
    // name and canAdvance after each choice.
    EXPECT_FALSE(wizard->canAdvance());
    EXPECT_TRUE(page->getFileNameField()->HasFlag(wxTE_READONLY));

    const std::string existing = scratch.write("images/old.IMG", "old image");
    const std::string image = scratch / "images/card.IMG";
    struct Case {
        std::string path;
        bool agree;
        Outcome outcome;
        std::string fileName;  // the operation's afterwards
        bool overwrite;
        bool asked;
    };
    // The file exists and its case would agree to replacing it, so neither a missing file nor a
    // missing consent can be the reason for its refusal.
    const std::string onCard = scratch.write("mnt/old.IMG", "image on the card");
    // The order of the cases matters: each starts from the name the one before left. The fifth
    // sets `image`, the next three leave it in place, the ninth replaces it by `existing` with
    // overwriting on, and the last goes back to `image`, which must turn overwriting off again.
    const Case cases[] = {
        {"", false, Outcome::Cancelled, "", false, false},
        {mountPoint + "/card.IMG", true, Outcome::OnDevice, "", false, false},
        {onCard, true, Outcome::OnDevice, "", false, false},  // refused before asking
        {existing, false, Outcome::NotAgreed, "", false, true},
        {image, false, Outcome::Accepted, image, false, false},
        {mountPoint + "/sub/card.IMG", false, Outcome::OnDevice, image, false, false},  // the earlier choice stays
        {"", false, Outcome::Cancelled, image, false, false},
        {existing, false, Outcome::NotAgreed, image, false, true},
        {existing, true, Outcome::Accepted, existing, true, true},
        {image, true, Outcome::Accepted, image, false, false},  // nothing to replace there
    };
    size_t refusals = 0, asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        chosen = wxString::FromUTF8(c.path);
        agree = c.agree;
        // Read before the click, because the selector was opened with the earlier name and the
        // click may already have replaced it.
        const std::string before = backup->getFileName();
        send(page->getBrowseButton(), wxEVT_BUTTON, 0);  // as the browse button does
        ASSERT_FALSE(requests.empty());
        const QZMWizardPageBackupRestore::FileRequest& request = requests.back();
        EXPECT_TRUE(request.save);
        EXPECT_TRUE(request.extension.empty());  // the page adds it, to a name without one
        EXPECT_EQ(request.title.utf8_string(), translated("OperationPage.SaveDialogTitle"));
        // The selector opens at the current file, else in the folder chosen last.
        EXPECT_EQ(request.name.utf8_string(),
                  before.empty() ? ImageFileChoice::proposedBackupName(*card, std::time(nullptr))
                                 : Files::getFileName(before));
        EXPECT_EQ(backup->getFileName(), c.fileName);
        EXPECT_EQ(backup->getOverwriteExisting(), c.overwrite);
        EXPECT_EQ(page->getFileNameField()->GetValue().utf8_string(), c.fileName);
        EXPECT_EQ(wizard->canAdvance(), !c.fileName.empty());
        if (c.asked) ++asked;
        EXPECT_EQ(questions.size(), asked);
        // The click returns no outcome, so the case's outcome is checked through its effects: a
        // refusal adds one message, while a cancelled or declined choice adds none.
        if (c.outcome == Outcome::OnDevice) ++refusals;
        EXPECT_EQ(messages.size(), refusals);
    }
    // The first question belongs to the fourth case and the first message to the second; both must
    // name the full path concerned.
    EXPECT_NE(questions.front().find(existing), std::string::npos) << questions.front();
    EXPECT_NE(messages.front().find(mountPoint + "/card.IMG"), std::string::npos) << messages.front();
    EXPECT_EQ(controller->getConfigString("ImagePath", ""), scratch / "images");

    // A later page starts in the remembered folder.
    wizard->getBackup()->setFileName("");
    page->browse();
    EXPECT_EQ(requests.back().folder.utf8_string(), scratch / "images");
    EXPECT_EQ(requests.back().name.utf8_string(), ImageFileChoice::proposedBackupName(*card, std::time(nullptr)));

    // Once that folder is gone, at home again.
    chosen.clear();
    // The browse above was answered with the last case's path, still in `chosen`, which set the
    // name again. It has to be emptied once more, or the folder of that file would be used.
    wizard->getBackup()->setFileName("");
    std::filesystem::remove_all(scratch / "images");
    page->browse();
    EXPECT_EQ(requests.back().folder.utf8_string(), environment->home());
}

// A backup image keeps the name typed, extension and its letter case; ".IMG"
// is added only to a name without an extension, and a name completed so that
// names an existing file is asked about first.
TEST_F(RepairPagesTest, BackupImageGetsAnExtensionOnlyWhenItsNameHasNone) {
    leaveList(*wizard, {0});
    QZMWizardPageBackupRestore* page = imagePage(WizardControllerRepair::itemBackup);
    // The dot in the folder's name is deliberate: an extension must be looked for in the file name
    // alone, or "new-backup" would seem to have one here.
    const std::string folder = scratch / "my.images";
    std::filesystem::create_directories(folder);
    // Two edge cases: a trailing dot counts as no extension and is not doubled, so "new-backup."
    // becomes "new-backup.IMG"; a leading dot belongs to the name, so ".hidden" becomes
    // ".hidden.IMG".
    const struct {
        const char* typed;
        const char* taken;
    } cases[] = {
        {"new-backup.img", "new-backup.img"}, {"new-backup.IMG", "new-backup.IMG"},
        {"new-backup.Img", "new-backup.Img"}, {"card.raw", "card.raw"},
        {"new-backup", "new-backup.IMG"},     {"new-backup.", "new-backup.IMG"},
        {".hidden", ".hidden.IMG"},
    };
    for (const auto& c : cases) {
        chosen = wxString::FromUTF8(folder + "/" + c.typed);
        EXPECT_EQ(page->browse(), Outcome::Accepted) << c.typed;
        EXPECT_EQ(wizard->getBackup()->getFileName(), folder + "/" + c.taken) << c.typed;
        EXPECT_EQ(page->getFileNameField()->GetValue().utf8_string(), folder + "/" + c.taken) << c.typed;
    }
    EXPECT_TRUE(questions.empty());
    // Only old.IMG exists, not "old", so a question can arise only if the check is made on the
    // completed name.
    const std::string existing = scratch.write("my.images/old.IMG", "old image");
    chosen = wxString::FromUTF8(folder + "/old");
    agree = false;
    EXPECT_EQ(page->browse(), Outcome::NotAgreed);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find(existing), std::string::npos) << questions[0];
}

// The proposed backup name: the card's model (or its node's name) made safe
// for a file name, and the day.
TEST(ImageFileChoiceTest, ProposedBackupNameTellsTheCardAndTheDay) {
    // A device whose exported properties are just the model text. The inherited constructors do
    // not take the model, so it is assigned after construction.
    struct Model : TestDevice {
        using TestDevice::TestDevice;
        std::string model;
        void exportProperties(Translation::Variables& variables) const override {
            Translation::setVariable("HardwareModel", variables, model);
        }
    };
    std::tm day {};
    // tm counts years from 1900 and months from 0, so 11 is December.
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 13;
    // At midday the date stays the 13th even if mktime moves the time by an hour for daylight
    // saving.
    day.tm_hour = 12;
    const std::time_t noon = std::mktime(&day);
    struct Case { const char* model; const char* path; const char* expected; };
    // The cases go through the fallbacks: in the first, slash and spaces turn into hyphens; a
    // blank model gives way to the last part of the path, "mmcblk0"; with no usable character and
    // no path the name is "card".
    for (const Case c : {Case{"SD/MMC Card 32", "/dev/sdb", "SD-MMC-Card-32-2026-12-13.IMG"},
                         Case{"  ", "/dev/mmcblk0", "mmcblk0-2026-12-13.IMG"},
                         Case{"***", "", "card-2026-12-13.IMG"}}) {
        Model device{"PD:x", Devices::dcPhysical, c.path, 512, 8};
        device.model = c.model;
        EXPECT_EQ(ImageFileChoice::proposedBackupName(device, noon), c.expected) << c.model;
    }
}

// A repair page's header looks as the list page's: the same style.
TEST_F(RepairPagesTest, HeadersLookAlikeOnEveryPage) {
    leaveList(*wizard, {0, 1});
    QZMWizardPageBackupRestore* page = imagePage(WizardControllerRepair::itemBackup);
    const auto firstText = [](wxWindow* root) {
        // A std::function, because the lambda calls itself by name. It searches depth first in
        // child order and gives null when there is no such text, which the asserts below catch.
        std::function<WXUtils::TransparentText*(wxWindow*)> find = [&](wxWindow* window) -> WXUtils::TransparentText* {
            if (auto* text = dynamic_cast<WXUtils::TransparentText*>(window)) return text;
            for (wxWindow* child : window->GetChildren())
                if (WXUtils::TransparentText* text = find(child)) return text;
            return nullptr;
        };
        return find(root);
    };
    auto* list = new QZMWizardPageOperationList(frame, wxSize(400, 300));
    WXUtils::TransparentText* repairHeader = firstText(page);
    WXUtils::TransparentText* listHeader = firstText(list);
    ASSERT_NE(repairHeader, nullptr);
    ASSERT_NE(listHeader, nullptr);
    EXPECT_EQ(repairHeader->GetFont().GetWeight(), listHeader->GetFont().GetWeight());
    EXPECT_EQ(repairHeader->GetFont().GetPointSize(), listHeader->GetFont().GetPointSize());
    EXPECT_EQ(repairHeader->GetForegroundColour(), listHeader->GetForegroundColour());
}

TEST_F(RepairPagesTest, RestorePageStartsWithTheBackupAndTakesOnlyExistingFiles) {
    leaveList(*wizard, {0, 3});
    const std::string backupImage = scratch / "images/card.IMG";
    ASSERT_EQ(wizard->setBackupImage(backupImage, false), WizardControllerRepair::ImageCheck::Accepted);
    wizard->nextPage();
    ASSERT_EQ(wizard->getPageIndex(), 4);
    // Hands the backup's image over to the restore operation. It has to run before the page is
    // made, since the page reads the name when it gets its operation.
    wizard->prepareRestorePage();
    QZMWizardPageBackupRestore* page = imagePage(WizardControllerRepair::itemRestore);
    OperationBackupRestore* restore = wizard->getRestore();
    EXPECT_EQ(page->getFileNameField()->GetValue().utf8_string(), backupImage);
    // The image does not exist yet, as the backup would only write it during the run; the wizard
    // must still let the user go on.
    EXPECT_TRUE(wizard->canAdvance());
    EXPECT_EQ(text(page->FindWindow(10701)->GetChildren().GetFirst()->GetData()), "Restore from:");

    const std::string cardSize(4096 * 512, 'o');
    const std::string older = scratch.write("images/older.IMG", cardSize);
    // Drops the first 512 bytes, leaving 2096640: one block short of the card.
    const std::string shorter = scratch.write("images/shorter.IMG", cardSize.substr(512));
    const std::string onCard = scratch.write("mnt/card.IMG", cardSize);
    struct Case {
        std::string path;
        Outcome outcome;
        std::string fileName;
    };
    // The copy on the card has the right size, so only its place can refuse it. The last path does
    // not exist any more than none.IMG does, yet it is accepted because it is the backup's own
    // target.
    const Case cases[] = {
        {scratch / "images/none.IMG", Outcome::Missing, backupImage},
        {scratch / "images", Outcome::Missing, backupImage},  // a folder
        {onCard, Outcome::OnDevice, backupImage},
        {shorter, Outcome::WrongSize, backupImage},  // its restore would fail after the wipe
        {older, Outcome::Accepted, older},
        {"", Outcome::Cancelled, older},
        {backupImage, Outcome::Accepted, backupImage},  // written by this run's backup
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        chosen = wxString::FromUTF8(c.path);
        const std::string before = restore->getFileName();
        EXPECT_EQ(page->browse(), c.outcome);
        EXPECT_FALSE(requests.back().save);
        EXPECT_EQ(requests.back().title.utf8_string(), translated("OperationPage.OpenDialogTitle"));
        EXPECT_EQ(requests.back().folder.utf8_string(), Files::getDirectory(before));
        EXPECT_EQ(restore->getFileName(), c.fileName);
        EXPECT_EQ(page->getFileNameField()->GetValue().utf8_string(), c.fileName);
    }
    // Two missing files, one on the card and one of the wrong size make four; the cancelled choice
    // says nothing. The last message must give the card's size, 4096 * 512.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[3].find("2097152 bytes"), std::string::npos) << messages[3];
    EXPECT_TRUE(questions.empty());  // opening a file replaces nothing
}

TEST_F(RepairPagesTest, WipeAndFormatPagesWriteIntoTheirOperations) {
    leaveList(*wizard, {1, 2});
    {
        auto* wipe = dynamic_cast<OperationWipe*>(wizard->getOperation(WizardControllerRepair::itemWipe));
        // Set before the page gets the operation, to show that the page starts at the operation's
        // method and not at its first entry.
        wipe->setMethod(wmRandom);
        auto* page = new QZMWizardPageWipe(frame, wxSize(400, 300));
        page->setOperation(wipe);
        show(page);
        wxChoice* methods = page->getMethodChoice();
        ASSERT_EQ(methods->GetCount(), 3u);
        EXPECT_EQ(methods->GetString(2).utf8_string(), translated("WipeMethod.TwoPassRandom"));
        EXPECT_EQ(methods->GetSelection(), 1);
        // Starts with 2 because 1 is already set, so each step is a real change. The comparison
        // also requires the entries to stand in the order of the method values.
        for (int method : {2, 0, 1}) {
            methods->SetSelection(method);
            send(methods, wxEVT_CHOICE, method);
            EXPECT_EQ(wipe->getMethod(), method);
        }
        EXPECT_EQ(text(page->FindWindow(10801)->GetChildren().GetFirst()->GetData()), translated("OperationPage.LabelWipeMethodPrefix"));
        // Destroyed before the format page is shown, which puts a new sizer into the same frame.
        page->Destroy();
    }
    EXPECT_EQ(wizard->getOperation(WizardControllerRepair::itemFormat), nullptr);  // not on a whole disk
    QZMDevice* volume = controller->findLogicalDevice("LD:card1");
    ASSERT_NE(volume, nullptr);
    WizardControllerRepair onVolume(*volume);
    leaveList(onVolume, {2});
    auto* format = dynamic_cast<OperationFormat*>(onVolume.getOperation(WizardControllerRepair::itemFormat));
    ASSERT_NE(format, nullptr);
    auto* page = new QZMWizardPageFormat(frame, wxSize(400, 300));
    page->setOperation(format, volume);  // the device as the wizard knows it
    show(page);
    EXPECT_EQ(text(page->FindWindow(10901)->GetChildren().GetFirst()->GetData()),
              translated("OperationPage.LabelFileSystemPrefix"));
    EXPECT_EQ(page->getFileSystemChoice()->GetSelection(), ffsFAT);
    EXPECT_EQ(page->getFileSystemChoice()->GetString(1), "NTFS");
    EXPECT_EQ(page->getQuickFormatBox()->GetValue(), format->getQuickFormat());
    page->getFileSystemChoice()->SetSelection(1);
    send(page->getFileSystemChoice(), wxEVT_CHOICE, 1);
    EXPECT_EQ(format->getFileSystem(), ffsNTFS);
    page->getQuickFormatBox()->SetValue(false);
    send(page->getQuickFormatBox(), wxEVT_CHECKBOX, 0);
    EXPECT_FALSE(format->getQuickFormat());
    // The box itself still shows unticked from the SetValue above, yet quick format must come on:
    // the page goes by the value in the event.
    send(page->getQuickFormatBox(), wxEVT_CHECKBOX, 1);
    EXPECT_TRUE(format->getQuickFormat());
}

// An operation whose device has gone: the controls still set it, the texts
// keep their creation labels.
TEST_F(RepairPagesTest, APageWithoutItsDeviceStillSetsTheOperation) {
    // No device of the fake manager has this identifier, so the page finds nothing to take its
    // texts from.
    OperationWipe wipe("PD:gone");
    auto* page = new QZMWizardPageWipe(frame, wxSize(400, 300));
    page->setOperation(&wipe);
    show(page);
    page->getMethodChoice()->SetSelection(2);
    send(page->getMethodChoice(), wxEVT_CHOICE, 2);
    EXPECT_EQ(wipe.getMethod(), wmRandomTwice);
    EXPECT_EQ(text(page->FindWindow(10801)->GetChildren().GetFirst()->GetData()), "LabelWipeMethodPrefix");
    // The page was given the address of the local `wipe`, so it goes before that does.
    page->Destroy();
}

TEST_F(RepairPagesTest, ScreenshotsOfThePages) {
    leaveList(*wizard, {0, 1, 3});
    ASSERT_EQ(wizard->setBackupImage(scratch / "images/card.IMG", false), WizardControllerRepair::ImageCheck::Accepted);
    wizard->prepareRestorePage();
    QZMDevice* volume = controller->findLogicalDevice("LD:card1");
    ASSERT_NE(volume, nullptr);
    WizardControllerRepair onVolume(*volume);
    leaveList(onVolume, {2});

    // Shows the page, takes its picture and destroys it; the caller's pointer is not to be used
    // afterwards. The sizer is removed first, so that the next page gets one of its own.
    const auto shoot = [&](QZMWizardPage* page, const std::string& name) {
        show(page);
        screenshot(frame, "qzm-wizard-" + name + "-screenshot.png");
        frame->SetSizer(nullptr);
        page->Destroy();
        GuiSession::pump();
    };
    QZMWizardPageBackupRestore* backupPage = imagePage(WizardControllerRepair::itemBackup);
    // The refusal leaves the image set above in place, so the backup page is still pictured with a
    // file name, and it yields a real message for the window below.
    chosen = wxString::FromUTF8(mountPoint + "/card.IMG");
    EXPECT_EQ(backupPage->browse(), Outcome::OnDevice);
    ASSERT_EQ(messages.size(), 1u);
    {
        // The refusal as the message window shows it.
        MessageWindow refusal(frame, "", wxPoint(0, 0), wxSize(400, 300));
        // The window lives only in this block. The pictures are cut out of the whole screen, so
        // left open it could cover the pages taken next.
        refusal.prepare(wxString::FromUTF8(messages[0]), "Image not taken", UIWindows::kMessageOk);
        refusal.Show();
        screenshot(&refusal, "qzm-wizard-backup-refusal-screenshot.png");
    }
    shoot(backupPage, "backup");
    shoot(imagePage(WizardControllerRepair::itemRestore), "restore");
    // The longest entries show.
    dynamic_cast<OperationWipe*>(wizard->getOperation(WizardControllerRepair::itemWipe))->setMethod(wmRandomTwice);
    auto* wipe = new QZMWizardPageWipe(frame, wxSize(400, 300));
    wipe->setOperation(wizard->getOperation(WizardControllerRepair::itemWipe));
    shoot(wipe, "wipe");
    auto* format = new QZMWizardPageFormat(frame, wxSize(400, 300));
    format->setOperation(onVolume.getOperation(WizardControllerRepair::itemFormat));
    shoot(format, "format");
}

// The same run as the wizard's pages make it, on a loop device the program
// lists, through the program's controller and its operation manager.
class RepairPagesLoopTest : public QZMFixture {};

TEST_F(RepairPagesLoopTest, PagesConfigureABackupWipeRestoreThatGivesTheCardBack) {
    if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    ScratchFolder scratch;
    const std::string cardImage = scratch / "card.img";
    // 8 << 20 is 8388608 bytes. Random content makes a block that is lost, shifted or swapped show
    // in the checksum.
    ASSERT_EQ(ShellCommand::run("head -c " + std::to_string(8u << 20) + " /dev/urandom > " +
                                ShellCommand::quote(cardImage)).exitCode, 0);
    // Declared after the scratch folder and therefore destroyed before it, while the image file
    // behind the device still exists.
    LoopDevice loop(cardImage, 512);
    ASSERT_TRUE(loop.ok()) << "losetup failed";
    // Direct reads go past the page cache, so the sum tells what the device holds. It is taken
    // before the program starts.
    const std::string original = ShellCommand::md5sumOf(loop.node(), "iflag=direct bs=1M");
    // Without a factory for fake devices the controller lists the machine's own. The loop device
    // has to be attached by now to be among them.
    if (!startProgram(nullptr)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    QZMDevice* card = nullptr;
    for (int i = 0; i < controller->getDeviceCount(); ++i)
        if (controller->getDevice(i)->getDevicePath() == loop.node()) card = controller->getDevice(i);
    // The run below wipes this card, so the test must stop unless the device with exactly the loop
    // node's path was found.
    ASSERT_NE(card, nullptr) << "the loop device is not listed";

    WizardControllerRepair wizard(*card);
    leaveList(wizard, {0, 1, 3});
    auto* frame = new wxFrame(nullptr, wxID_ANY, "page", wxDefaultPosition, wxSize(460, 320));
    const std::string image = scratch / "card.IMG";
    {
        auto* page = new QZMWizardPageBackupRestore(frame, wxSize(400, 300), wizard);
        page->setFileChooser([&](const QZMWizardPageBackupRestore::FileRequest&) { return wxString(image); });
        page->setOperation(wizard.getOperation(WizardControllerRepair::itemBackup));
        send(page->getBrowseButton(), wxEVT_BUTTON, 0);
        // The page has written its setting into the wizard's operation, so it can go; the wizard
        // carries the settings from page to page.
        page->Destroy();
    }
    ASSERT_TRUE(wizard.canAdvance());
    wizard.nextPage();
    {
        auto* page = new QZMWizardPageWipe(frame, wxSize(400, 300));
        page->setOperation(wizard.getOperation(WizardControllerRepair::itemWipe));
        page->getMethodChoice()->SetSelection(wmRandom);
        send(page->getMethodChoice(), wxEVT_CHOICE, wmRandom);
        page->Destroy();
    }
    // From the wipe page this goes straight to the restore page, as item 2 is not ticked.
    wizard.nextPage();
    wizard.prepareRestorePage();
    {
        auto* page = new QZMWizardPageBackupRestore(frame, wxSize(400, 300), wizard);
        page->setOperation(wizard.getOperation(WizardControllerRepair::itemRestore));
        EXPECT_EQ(page->getFileNameField()->GetValue().utf8_string(), image);
        page->Destroy();
    }
    frame->Destroy();
    ASSERT_TRUE(wizard.isLastPage());
    ASSERT_TRUE(wizard.canAdvance());

    OperationManager& manager = controller->getOperationManager();
    // Passes the configured operations to the manager in list order: backup at 0, wipe at 1,
    // restore at 2.
    ASSERT_TRUE(wizard.finish(manager));
    ASSERT_EQ(manager.getOperationCount(), 3);
    EXPECT_EQ(dynamic_cast<OperationWipe*>(manager.getOperation(1))->getMethod(), wmRandom);
    manager.start();
    // Nothing in the test updates the manager itself, so the toolkit has to keep running while the
    // worker is busy. The limit is 60 * 100 rounds of at least 10 ms.
    ASSERT_TRUE(pumpUntil([&] { return !manager.hasWorker(); }, 60));
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(Operation::getKindName(manager.getOperation(i)->getKind()));
        EXPECT_EQ(manager.getOperation(i)->getStatus().state, osCompleted);
    }
    EXPECT_EQ(ShellCommand::md5sumOf(image), original);
    // The wipe has overwritten the card with random data in between, so the old sum can only come
    // back through the restore.
    EXPECT_EQ(ShellCommand::md5sumOf(loop.node(), "iflag=direct bs=1M"), original);
}
