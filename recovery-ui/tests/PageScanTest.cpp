// The Scan and Save pages in this process under Xvfb, with the shipped
// definition and texts, over the forensics-samples vfat image: Pause and
// Resume pressed on the page hold and release the scan and switch buttons and
// text; Back after the scan asks, and No keeps the finds and the page; the
// Save page saves them all and offers Next only at the end. Stop on the Scan
// page asks before it cancels, and the cancelled scan keeps its finds; a save
// folder that runs full asks to try again or stop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "ControllerTeardown.h"
#include "ShippedProgram.h"
#include "recovery-app/ScanController.h"
#include "recovery-app/ScanResult.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "widgets/TransparentText.h"
#include "recovery-app/ScanResultItem.h"
#include "framework/File.h"
#include "framework/Utf.h"
#include "recovery-app/ScanThread.h"
#include "recovery-app/ScanThreadEvents.h"
#include "testsupport/ScratchFolder.h"
#include "recovery-app/WorkDirectories.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/PageCompleted.h"
#include "recovery-ui/PageSave.h"
#include "recovery-ui/PageScan.h"
#include "recovery-ui/WindowMain.h"
#include "testsupport/ClaimingHeaders.h"
#include "testsupport/GuiSession.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"
#include "uiwindows/MessageWindow.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

using namespace KXUI;

namespace {

const std::string samples = "/usr/share/forensics-samples";

void click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// Answers the message windows as they open, in order, one answer each, and
// keeps their captions. Looked for among the top-level windows: the Save
// page's file list has the message window's id.
class MessageAnswerer : public wxTimer {
public:
    explicit MessageAnswerer(std::vector<int> answers) : m_answers(std::move(answers)) { Start(20); }
    ~MessageAnswerer() override { Stop(); }

    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* box = dynamic_cast<MessageWindow*>(window);
            if (box == nullptr || !box->IsModal()) continue;
            // A box answered before is still open (a click sent as it was
            // being shown, on a loaded machine, can go astray): answer again.
            if (box != m_answered.get()) {
                if (m_next >= m_answers.size()) return;
                captions.push_back(box->GetTitle().ToStdString());
                if (onAsk) onAsk();
                m_answered = box;
                m_answer = m_answers[m_next++];
            }
            for (const auto& [id, value] : box->getButtonMap())
                if (value == m_answer) click(box->FindWindow(id));
            return;
        }
        m_answered = nullptr;
    }

    std::vector<std::string> captions;
    std::function<void()> onAsk;  // called as each window opens, before the answer

private:
    std::vector<int> m_answers;
    size_t m_next = 0;
    wxWeakRef<wxWindow> m_answered;  // the box last answered, while it lives
    int m_answer = 0;
};

class PageScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        if (!std::filesystem::exists(ShippedProgram::folder() / "KX5.OEM")) GTEST_SKIP() << "KX5.OEM not built";
        if (!std::filesystem::exists(samples + "/fs.vfat.xz")) GTEST_SKIP() << "install forensics-samples-vfat";
        ShippedProgram::copyTo(base(), false);
        image = environment.folder().path() + "/fs.vfat";
        ASSERT_EQ(ShellCommand::run("xz -dc " + ShellCommand::quote(samples + "/fs.vfat.xz") + " > " +
                                    ShellCommand::quote(image))
                      .exitCode,
                  0);
        // A blank tail (sparse, read as zeros) keeps the scan running after
        // the volume's finds have arrived.
        if (blankTail) { ASSERT_EQ(ShellCommand::run("truncate -s +8G " + ShellCommand::quote(image)).exitCode, 0); }
        controller = std::make_unique<KXController>("KX5.OEM", base().string() + "/");
        GuiSession::pump();
        ASSERT_NE(controller->openImageFile(image), nullptr);
        controller->setSelectedDevice(image);
        controller->setSaveDirectory(environment.folder().path() + "/saved");
        for (int32_t category = 0; category < 4; ++category) controller->setCategoryEnabled(category, true);
    }
    void TearDown() override {
        if (controller) controller->stopWorkAndWait();
        closeController(controller);
    }

    std::filesystem::path base() const { return environment.folder().path() + "/base"; }

    // Answers the next message window with the button whose answer is `answer`.
    static void answerNextMessage(int answer, bool& asked) {
        wxTheApp->CallAfter([answer, &asked] {
            auto* box = dynamic_cast<MessageWindow*>(wxWindow::FindWindowById(MessageWindow::kWindowId));
            if (box == nullptr) return;
            asked = true;
            for (const auto& [id, value] : box->getButtonMap())
                if (value == answer) click(box->FindWindow(id));
        });
    }

    // Ticks until the condition holds (at most about a minute).
    bool tickUntil(const std::function<bool()>& done) {
        for (int round = 0; round < 6000; ++round) {
            if (done()) return true;
            controller->onTimer();
            GuiSession::pump();
            wxMilliSleep(10);
        }
        return done();
    }

    PageScan* scanPage() const { return dynamic_cast<PageScan*>(controller->getPage()); }

    // Shows the Scan page and runs its scan to the end; null when it did not end.
    PageScan* scanToTheEnd() {
        controller->showPage(pkScan);
        PageScan* page = scanPage();
        if (page == nullptr) return nullptr;
        page->createScanController();
        return tickUntil([&] { return page->getScanController()->isCompleted(); }) ? page : nullptr;
    }

    ProgramEnvironment environment;
    std::string image;
    bool blankTail = false;
    std::unique_ptr<KXController> controller;
};

class PageScanLongTest : public PageScanTest {
protected:
    void SetUp() override {
        blankTail = true;
        PageScanTest::SetUp();
    }
    // Shows the Scan page and ticks until the volume's finds are items, the
    // scan still running in the blank tail; null when it is not so.
    PageScan* scanIntoTheBlankTail() {
        controller->showPage(pkScan);
        PageScan* page = scanPage();
        if (page == nullptr) return nullptr;
        page->createScanController();
        if (!tickUntil([&] { return controller->getScanResult()->getItemCount() >= 20; })) return nullptr;
        return controller->getScanThread() != nullptr ? page : nullptr;
    }
};

// A small tmpfs for the save folder, unmounted when the test ends.
class SmallMount {
public:
    explicit SmallMount(std::string folder) : m_folder(std::move(folder)) {
        std::filesystem::create_directories(m_folder);
        m_mounted = ShellCommand::run("mount -t tmpfs -o size=1m kx-small " + ShellCommand::quote(m_folder)).exitCode == 0;
    }
    ~SmallMount() {
        // Lazily when a failed test left a file open on it.
        if (m_mounted && ShellCommand::run("umount " + ShellCommand::quote(m_folder)).exitCode != 0)
            ShellCommand::run("umount -l " + ShellCommand::quote(m_folder));
    }
    bool mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

// A picture of `window` as it stands on the screen, for a person to look at.
void shootWindow(wxWindow* window, const std::string& name) {
    window->Raise();
    for (int i = 0; i < 30; ++i) {
        window->Update();
        wxYield();
        wxMilliSleep(10);
    }
    const wxRect area = window->GetScreenRect();
    ShellCommand::run("import -window root -crop " + std::to_string(area.width) + "x" + std::to_string(area.height) +
                      "+" + std::to_string(area.x) + "+" + std::to_string(area.y) + " +repage " +
                      ShellCommand::quote(ShippedProgram::screenshotPath(name)));
}

TEST_F(PageScanTest, PauseResumeBackAndSave) {
    controller->showPage(pkScan);
    PageScan* page = scanPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getState().word, "ScanInactive");
    EXPECT_FALSE(page->getPauseButton()->IsEnabled());
    EXPECT_FALSE(page->getStopButton()->IsEnabled());

    // The scan starts as the idle event would start it; Pause at once.
    page->createScanController();
    ASSERT_NE(controller->getScanThread(), nullptr);
    click(page->getPauseButton());
    EXPECT_EQ(page->getState().word, "ScanPaused");
    EXPECT_FALSE(page->getPauseButton()->IsEnabled());
    EXPECT_TRUE(page->getResumeButton()->IsEnabled());
    EXPECT_TRUE(page->getStopButton()->IsEnabled());
    EXPECT_FALSE(page->isNextEnabled());
    controller->onTimer();
    EXPECT_EQ(page->getProgressLabel()->GetLabel().Find("Paused"), 0) << page->getProgressLabel()->GetLabel();

    click(page->getResumeButton());
    EXPECT_EQ(page->getState().word, "ScanActive");
    EXPECT_TRUE(page->getPauseButton()->IsEnabled());
    EXPECT_FALSE(page->getResumeButton()->IsEnabled());

    ASSERT_TRUE(tickUntil([&] { return page->getScanController()->isCompleted(); }));
    EXPECT_EQ(page->getState().word, "ScanCompleted");
    EXPECT_EQ(page->getProgressPercent(), 100);
    EXPECT_FALSE(page->getStopButton()->IsEnabled());
    EXPECT_TRUE(page->isNextEnabled());
    const size_t finds = controller->getScanResult()->getItemCount();
    EXPECT_GT(finds, 20u);

    // Back asks; No keeps the finds and the page.
    bool asked = false;
    answerNextMessage(KXApp::PageHost::messageNo, asked);
    controller->previousPage();
    EXPECT_TRUE(asked);
    EXPECT_EQ(controller->getPageKind(), pkScan);
    EXPECT_EQ(controller->getScanResult()->getItemCount(), finds);

    // Next: the Save page saves every find and offers Next only at the end.
    controller->nextPage();
    ASSERT_EQ(controller->getPageKind(), pkSave);
    auto* save = dynamic_cast<PageSave*>(controller->getPage());
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isBackEnabled());
    EXPECT_FALSE(save->isNextEnabled());
    save->createSaveController();
    ASSERT_TRUE(tickUntil([&] { return controller->getSaveThread() == nullptr; }));
    EXPECT_TRUE(save->isNextEnabled());
    EXPECT_EQ(size_t(save->getFileList()->GetItemCount()), finds);
    // Each row's type is the extension it was saved with (also for a sound
    // its content did not identify), its size in units above 1 KB.
    wxListCtrl* list = save->getFileList();
    for (long row = 0; row < list->GetItemCount(); ++row) {
        const std::string name = list->GetItemText(row, 0).utf8_string();
        std::string extension = std::filesystem::path(name).extension().string().substr(1);
        for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(list->GetItemText(row, 3).utf8_string(), extension) << name;
        EXPECT_TRUE(std::regex_match(list->GetItemText(row, 2).utf8_string(), std::regex("[0-9]+ bytes|[0-9.]+ (KB|MB)")))
            << name << ": " << list->GetItemText(row, 2);
    }
    EXPECT_EQ(save->getProgressPercent(), 100);
    EXPECT_EQ(controller->getSaveSavedCount(), finds);
    EXPECT_TRUE(save->getStatusLabel()->GetLabel().StartsWith("Done")) << save->getStatusLabel()->GetLabel();
    EXPECT_EQ(controller->getMainWindow()->getPageNameLabel()->GetLabel(), "Saving finished");

    // The Completed page tells how many were saved, and in which folder.
    const std::string folder = controller->getScanDirectory();
    controller->nextPage();
    GuiSession::pump();
    auto* completed = dynamic_cast<PageCompleted*>(controller->getPage());
    ASSERT_NE(completed, nullptr);
    const std::string info = completed->getInfoLabel()->GetLabel().utf8_string();
    // The image's MPEG movie has no end code of its own, so it is kept as
    // partial: its end is not checked, which does not make it damaged.
    EXPECT_EQ(info.rfind(std::to_string(finds) + " files were saved (", 0), 0u) << info;
    EXPECT_NE(info.find(" not checked, with \u201cpartial\u201d in the name) in\n" + folder + "\n"), std::string::npos) << info;
    EXPECT_EQ(info.find("damaged"), std::string::npos) << info;
}

// A save folder that takes no files is asked about before the first file:
// meanwhile the header says saving is under way, not finished; after Cancel it
// says saving stopped.
TEST_F(PageScanTest, TheHeaderFollowsASaveStoppedAtItsFolderCheck) {
    const std::string plain = environment.folder().path() + "/plain";
    ASSERT_EQ(ShellCommand::run("touch " + ShellCommand::quote(plain)).exitCode, 0);
    controller->setSaveDirectory(plain + "/finds");
    PageScan* page = scanToTheEnd();
    ASSERT_NE(page, nullptr);

    controller->nextPage();
    auto* save = dynamic_cast<PageSave*>(controller->getPage());
    ASSERT_NE(save, nullptr);
    MessageAnswerer answerer({KXApp::PageHost::messageCancel});
    wxString whileAsked;
    answerer.onAsk = [&] { whileAsked = controller->getMainWindow()->getPageNameLabel()->GetLabel(); };
    save->createSaveController();
    ASSERT_TRUE(tickUntil([&] { return save->isNextEnabled(); }));
    EXPECT_EQ(answerer.captions, std::vector<std::string>{"The files cannot be saved there"});
    EXPECT_EQ(whileAsked, "Saving");
    EXPECT_EQ(controller->getMainWindow()->getPageNameLabel()->GetLabel(), "Saving stopped");
    // The dated folder was never made, so the page names no folder files went to.
    EXPECT_FALSE(save->getDestinationLabel()->IsShown()) << save->getDestinationLabel()->GetLabel();
}

// A scan that ended between ticks is handled by the next idle call (the
// thread wakes the idle handling at its end), and the page shows the end in
// that same call, not a tick later.
TEST_F(PageScanTest, EndedScanIsShownByTheNextIdleCall) {
    controller->showPage(pkScan);
    PageScan* page = scanPage();
    ASSERT_NE(page, nullptr);
    page->createScanController();
    KXApp::ScanThread* thread = controller->getScanThread();
    ASSERT_NE(thread, nullptr);
    while (thread->isRunning()) wxMilliSleep(5);  // no tick meanwhile
    EXPECT_TRUE(thread->isEnding());
    EXPECT_FALSE(page->getScanController()->isCompleted());
    controller->onIdle();
    EXPECT_EQ(controller->getScanThread(), nullptr);
    EXPECT_TRUE(page->getScanController()->isCompleted());
    EXPECT_EQ(page->getState().word, "ScanCompleted");
    EXPECT_TRUE(page->isNextEnabled());
    EXPECT_GT(controller->getScanResult()->getItemCount(), 20u);
    // No unreadable area was met: no line tells of one.
    EXPECT_FALSE(page->getUnreadableAreasLabel()->IsShown());
    EXPECT_TRUE(page->getUnreadableAreasLabel()->GetLabel().empty());
}

// A medium of WAV headers claiming 2 GB at every sector: the finds left out
// inside earlier ones' spans are told in words on the Scan page's line and on
// the Completed page, under the shipped texts.
TEST_F(PageScanTest, FindsLeftOutAreToldOnTheScanAndCompletedPages) {
    const std::string medium = TestSupport::wavHeadersAtEverySector(128);
    const std::string heads = environment.folder().write("heads.img", medium);
    ASSERT_NE(controller->openImageFile(heads), nullptr);
    controller->setSelectedDevice(heads);
    PageScan* page = scanToTheEnd();
    ASSERT_NE(page, nullptr);
    const uint64_t leftOut = controller->getFindsNotOffered();
    ASSERT_GT(leftOut, 1u);
    const std::string told = std::to_string(leftOut) + " more files were found but left out: each lies inside a file "
                             "found before it, and copying them again would pass the limit on bytes copied more than once: the "
                             "size of the medium in all, of which a file whose end is not proven may take at most "
                             "half of what is left.";
    EXPECT_TRUE(page->getUnreadableAreasLabel()->IsShown());
    EXPECT_EQ(page->getUnreadableAreasLabel()->GetLabel().utf8_string(), told);
    shootWindow(wxGetTopLevelParent(page), "scan-finds-left-out");
    // Wrapped at the width it was given, and as tall as its lines.
    const wxSize line = page->getUnreadableAreasLabel()->GetSize();
    EXPECT_GT(page->getUnreadableAreasLabel()->heightAt(line.x), page->getUnreadableAreasLabel()->heightAt(99999));
    EXPECT_GE(line.y, page->getUnreadableAreasLabel()->heightAt(line.x));

    controller->showPage(pkCompleted);
    auto* completed = dynamic_cast<PageCompleted*>(controller->getPage());
    ASSERT_NE(completed, nullptr);
    std::string info = completed->getInfoLabel()->GetLabel().utf8_string();
    std::replace(info.begin(), info.end(), '\n', ' ');
    EXPECT_NE(info.find(told), std::string::npos) << info;
}

// With the shipped texts a find's information shows what its file tells, in
// readable units.
TEST_F(PageScanTest, MetaInfoSaysWhatTheFileDoesNotTell) {
    PageScan* page = scanToTheEnd();
    ASSERT_NE(page, nullptr);
    ScanResultItem* mp3 = nullptr;
    for (size_t i = 0; i < controller->getScanResult()->getItemCount() && mp3 == nullptr; ++i)
        if (controller->getScanResult()->getItem(i)->getOutputName() == "File001.mp3")
            mp3 = controller->getScanResult()->getItem(i);
    ASSERT_NE(mp3, nullptr);
    page->showMetaInfo(mp3);
    std::map<std::string, std::string> shown;
    for (const auto& [label, value] : page->getMetaInfoRows())
        shown[label->GetLabel().ToStdString()] = value->GetLabel().ToStdString();
    EXPECT_EQ(shown["Artist"], "Eriberto Mota");
    // The length of its frames, in seconds or minutes and seconds.
    EXPECT_TRUE(std::regex_match(shown["Duration"], std::regex("[0-9]+\\.[0-9] s|[0-9]+:[0-9]{2}")))
        << shown["Duration"];
    EXPECT_EQ(shown["Type"], "MP3 file");

    // A photo: its size in units, width and height together, the capture
    // date in the user's form, rows in a set order.
    for (size_t i = 0; i < controller->getScanResult()->getItemCount(); ++i) {
        ScanResultItem* item = controller->getScanResult()->getItem(i);
        if (FileInf::getFileTypeCategory(item->getFileInfo()) != fcImage ||
            item->getFileInfo().getElementText(fieTimeStamp).empty())
            continue;
        page->showMetaInfo(item);
        std::vector<std::string> labels;
        shown.clear();
        for (const auto& [label, value] : page->getMetaInfoRows()) {
            if (label->GetLabel().empty()) continue;  // rows left over
            labels.push_back(label->GetLabel().ToStdString());
            shown[labels.back()] = value->GetLabel().utf8_string();
        }
        const std::vector<std::string> order = {"Type", "Size", "Dimensions", "Taken", "Camera make", "Camera model"};
        EXPECT_EQ(labels, order) << item->getOutputName();
        EXPECT_TRUE(std::regex_match(shown["Size"], std::regex("[0-9.]+ (KB|MB)"))) << shown["Size"];
        EXPECT_TRUE(std::regex_match(shown["Dimensions"], std::regex("[0-9]+ × [0-9]+ pixels"))) << shown["Dimensions"];
        EXPECT_FALSE(std::regex_search(shown["Taken"], std::regex("[0-9]{4}:[0-9]{2}:[0-9]{2}"))) << shown["Taken"];
        EXPECT_TRUE(std::regex_search(shown["Taken"], std::regex("(^|[^0-9])(19|20)[0-9]{2}([^0-9]|$)")))
            << "a four-digit year: " << shown["Taken"];
        return;
    }
    ADD_FAILURE() << "no find with a capture date";
}

// Long values (a camera maker's full name, a model with its series, a
// damaged find's unreadable blocks and the reason it is not whole) wrap
// beside their labels, inside the panel, and never run over a label.
TEST_F(PageScanTest, LongMetaInfoValuesStayBesideTheirLabels) {
    PageScan* page = scanToTheEnd();
    ASSERT_NE(page, nullptr);
    // Damaged finds: one with unreadable blocks, one for every reason the
    // engine gives; each row shows its words whole.
    const ScratchFolder work;
    std::map<std::string, std::string> damaged;  // key -> the row's words
    const auto addDamaged = [&](uint64_t blocks, const std::string& reason, const std::string& words) {
        const std::string key = work.write("KX" + std::to_string(damaged.size() + 1), "data");
        KXApp::ScanThreadEventFileRecoverableContent found("", 4, key, ftJFIFJPEG);
        controller->getScanResult()->dispatchEvent(found);
        auto file = std::make_unique<Files::File>(key);
        ASSERT_TRUE(file->open(false));
        auto information = std::make_unique<FileInfo>();
        information->setFileType(ftJFIFJPEG);
        KXApp::ScanThreadEventFileRecoveryCompleted completed(std::move(file), std::move(information), key);
        completed.markDamaged(blocks, reason);
        controller->getScanResult()->dispatchEvent(completed);
        damaged[key] = words;
    };
    addDamaged(1234, "chainFreeLink", "1234 blocks not read");
    for (const char* reason : {"mediumEnded", "mediumStopped", "unreadable", "structureBroken", "mixedData", "unproven",
                               "checkTooCostly", "readAfterCheck", "cancelled", "chainEnded", "chainLoop", "chainFreeLink",
                               "chainBadLink", "chainFatUnread", "chainNotFollowed", "chainFreeFirst",
                               "chainOverwritten", "chainOverwrittenByDeleted", "chainAnotherStartsThere"})
        addDamaged(0, reason, Utils::toUTF8(controller->translate(std::string("MetaInfo.DamagedReason.") + reason)));
    size_t longValues = 0;
    size_t damagedShown = 0;
    for (size_t i = 0; i < controller->getScanResult()->getItemCount(); ++i) {
        ScanResultItem* item = controller->getScanResult()->getItem(i);
        page->showMetaInfo(item);
        if (damaged.count(item->getKey()) != 0) {
            // Wrapped at a space, which ends the line.
            wxString value = page->getMetaInfoRows().front().second->GetLabel();
            value.Replace("\n", "");
            EXPECT_EQ(value.utf8_string(), damaged[item->getKey()]);
            ++damagedShown;
        }
        GuiSession::pump();
        for (const auto& [label, value] : page->getMetaInfoRows()) {
            if (label->GetLabel().empty()) continue;
            const wxRect labelBox = label->GetRect();
            const wxRect valueBox = value->GetRect();
            if (value->GetTextExtent(value->GetLabel()).x > 120) ++longValues;
            EXPECT_GE(valueBox.GetLeft(), labelBox.GetRight())
                << item->getOutputName() << ": " << label->GetLabel() << " = " << value->GetLabel();
            EXPECT_LE(valueBox.GetRight(), value->GetParent()->GetClientSize().x)
                << item->getOutputName() << ": " << label->GetLabel() << " = " << value->GetLabel();
        }
    }
    EXPECT_GT(longValues, 0u) << "no long value among the finds";
    EXPECT_EQ(damagedShown, damaged.size());
}

// A search of a blank medium finds nothing: Back leaves without asking (there
// is nothing to discard), and the header tells the search has ended.
TEST_F(PageScanTest, BackAfterNothingFoundDoesNotAsk) {
    const std::string blank = environment.folder().path() + "/blank.img";
    ASSERT_EQ(ShellCommand::run("truncate -s 4M " + ShellCommand::quote(blank)).exitCode, 0);
    ASSERT_NE(controller->openImageFile(blank), nullptr);
    controller->setSelectedDevice(blank);
    PageScan* page = scanToTheEnd();
    ASSERT_NE(page, nullptr);
    controller->getMainWindow()->updateNavigation();
    EXPECT_EQ(controller->getScanResult()->getItemCount(), 0u);
    EXPECT_EQ(controller->getMainWindow()->getPageNameLabel()->GetLabel(), "Search finished");
    // Nothing to tick: the header does not ask for it.
    const wxString description = controller->getMainWindow()->getPageDescriptionLabel()->GetLabel();
    EXPECT_EQ(description.Find("Tick"), wxNOT_FOUND) << description;
    EXPECT_NE(description.Find("No files were found"), wxNOT_FOUND) << description;
    bool asked = false;
    answerNextMessage(KXApp::PageHost::messageNo, asked);
    controller->previousPage();
    GuiSession::pump();
    EXPECT_FALSE(asked);
    EXPECT_EQ(controller->getPageKind(), pkReview);
}

// Stop asks first: No lets the scan go on, Yes cancels it; the cancelled
// scan keeps every find with its work file and offers Back and Next.
TEST_F(PageScanLongTest, StopAsksAndTheCancelledScanKeepsItsFinds) {
    PageScan* page = scanIntoTheBlankTail();
    ASSERT_NE(page, nullptr) << "the scan ended before Stop";

    {
        MessageAnswerer answerer({KXApp::PageHost::messageNo});
        click(page->getStopButton());
        EXPECT_EQ(answerer.captions, std::vector<std::string>{"Stop searching?"});
    }
    ASSERT_NE(controller->getScanThread(), nullptr);
    EXPECT_FALSE(controller->isScanPaused());
    EXPECT_EQ(page->getState().word, "ScanActive");
    EXPECT_TRUE(page->getStopButton()->IsEnabled());

    const size_t findsAtStop = controller->getScanResult()->getItemCount();
    {
        MessageAnswerer answerer({KXApp::PageHost::messageYes});
        click(page->getStopButton());
        EXPECT_EQ(answerer.captions.size(), 1u);
    }
    ASSERT_TRUE(tickUntil([&] { return page->getScanController()->isCompleted(); }));
    EXPECT_EQ(controller->getScanResult()->getResultCode(), resCancelled);
    EXPECT_EQ(page->getState().word, "ScanCanceled");
    // The bar and the text show where the search stopped.
    EXPECT_LT(page->getProgressPercent(), 100);
    EXPECT_TRUE(page->getProgressLabel()->GetLabel().StartsWith(
        wxString::Format("Search stopped at %d%%", int(page->getProgressPercent()))))
        << page->getProgressLabel()->GetLabel();
    // The header says so too, not "Search finished".
    EXPECT_EQ(controller->getMainWindow()->getPageNameLabel()->GetLabel(), "Search stopped");
    EXPECT_FALSE(page->getPauseButton()->IsEnabled());
    EXPECT_FALSE(page->getResumeButton()->IsEnabled());
    EXPECT_FALSE(page->getStopButton()->IsEnabled());
    EXPECT_TRUE(page->isNextEnabled());
    EXPECT_TRUE(page->isBackEnabled());

    KXApp::ScanResult& model = *controller->getScanResult();
    EXPECT_GE(model.getItemCount(), findsAtStop);
    size_t recovered = 0;
    for (size_t i = 0; i < model.getItemCount(); ++i) {
        const ScanResultItem& item = *model.getItem(i);
        if (item.getRecoveryState() != RecoveryState::Recovered) continue;
        ++recovered;
        EXPECT_EQ(std::filesystem::file_size(item.getWorkFilePath()), item.getSize()) << item.getWorkFilePath();
    }
    EXPECT_GE(recovered, 20u);
}

// Every find unticked: the Save page says nothing was saved, names no
// folder and leaves no empty dated folder behind.
TEST_F(PageScanTest, NothingChosenSavesNothingAndMakesNoFolder) {
    PageScan* page = scanToTheEnd();
    ASSERT_NE(page, nullptr);
    KXApp::ScanResult& model = *controller->getScanResult();
    ASSERT_GT(model.getItemCount(), 0u);
    for (size_t i = 0; i < model.getItemCount(); ++i) model.getItem(i)->setSelected(false);

    controller->nextPage();
    auto* save = dynamic_cast<PageSave*>(controller->getPage());
    ASSERT_NE(save, nullptr);
    save->createSaveController();
    ASSERT_TRUE(tickUntil([&] { return save->isNextEnabled(); }));
    const wxString status = save->getStatusLabel()->GetLabel();
    EXPECT_TRUE(status.StartsWith("Nothing was saved")) << status;
    EXPECT_EQ(status.Find("all 0"), wxNOT_FOUND) << status;
    EXPECT_FALSE(std::filesystem::exists(controller->getScanDirectory()));
    EXPECT_FALSE(save->getDestinationLabel()->IsShown());

    // Nor does the Completed page claim anything was recovered.
    controller->nextPage();
    GuiSession::pump();
    auto* completed = dynamic_cast<PageCompleted*>(controller->getPage());
    ASSERT_NE(completed, nullptr);
    const wxString info = completed->getInfoLabel()->GetLabel();
    EXPECT_TRUE(info.StartsWith("No files were saved.")) << info;
    EXPECT_EQ(info.Find("recovered"), wxNOT_FOUND) << info;
    EXPECT_FALSE(completed->getOpenButton()->IsEnabled());
}

// The image file is deleted after it was chosen: the scan says it is gone
// and searches nothing (the open source would still read the old file).
TEST_F(PageScanTest, AnImageFileDeletedBeforeTheScanIsToldAndNotSearched) {
    std::filesystem::remove(image);
    controller->showPage(pkScan);
    PageScan* page = scanPage();
    ASSERT_NE(page, nullptr);
    MessageAnswerer answerer({KXApp::PageHost::messageOk});
    page->createScanController();
    ASSERT_TRUE(tickUntil([&] { return page->getScanController()->isCompleted(); }));
    EXPECT_EQ(answerer.captions, std::vector<std::string>{"The image file is gone"});
    EXPECT_EQ(controller->getScanResult()->getItemCount(), 0u);
    EXPECT_EQ(controller->findDevice(image), nullptr);
    const wxString progress = page->getProgressLabel()->GetLabel();
    EXPECT_NE(progress.Find("not found"), wxNOT_FOUND) << progress;
}

// A volume that holds the only work folder is not searched: a box and the
// page's line say why and what to do; nothing is made on the volume.
TEST_F(PageScanTest, AVolumeHoldingTheOnlyWorkFolderIsToldAndNotSearched) {
    PrivateVolume volume(environment.folder().path() + "/volume.img", environment.folder().path() + "/volume", 8 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    const auto listing = [&volume] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(volume.path()))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> names = listing();
    controller->rescanDevices();
    WorkDirectories& directories = controller->getWorkDirectories();
    directories.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{volume.path()}}});
    directories.load(volume.path() + "|" + volume.path() + "|true|1");
    controller->setSelectedDevice(volume.volumeName());
    controller->showPage(pkScan);
    PageScan* page = scanPage();
    ASSERT_NE(page, nullptr);
    MessageAnswerer answerer({KXApp::PageHost::messageOk});
    const auto shoot = shootWindow;
    answerer.onAsk = [&shoot] {
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<MessageWindow*>(window) != nullptr) shoot(window, "work-on-scanned-medium-box");
    };
    page->createScanController();
    ASSERT_TRUE(tickUntil([&] { return page->getScanController()->isCompleted() && !answerer.captions.empty(); }));
    EXPECT_EQ(answerer.captions, std::vector<std::string>{"No place for work files"});
    EXPECT_EQ(controller->getScanResult()->getItemCount(), 0u);
    GuiSession::pump();
    const wxString progress = page->getProgressLabel()->GetLabel();
    EXPECT_NE(progress.Find("work files could only go onto this medium"), wxNOT_FOUND) << progress;
    EXPECT_EQ(progress.Find("Access was denied"), wxNOT_FOUND) << progress;
    EXPECT_EQ(listing(), names);
    shoot(wxGetTopLevelParent(page), "work-on-scanned-medium-page");
}

// Until its first file starts, a save page tells it is getting ready in
// words, and its bar is at 0 % also when an earlier run ended at 100 %.
TEST_F(PageScanTest, ASaveStartsAtZeroWithItsStatusInWords) {
    PageScan* page = scanToTheEnd();
    ASSERT_NE(page, nullptr);
    KXApp::ScanResult& model = *controller->getScanResult();
    ASSERT_GT(model.getItemCount(), 4u);
    for (size_t i = 2; i < model.getItemCount(); ++i) model.getItem(i)->setSelected(false);

    controller->nextPage();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        auto* save = dynamic_cast<PageSave*>(controller->getPage());
        ASSERT_NE(save, nullptr);
        // As the page shows, before an idle turn starts its run (two small
        // files can be saved within a few turns).
        EXPECT_EQ(save->getStatusLabel()->GetLabel(), "Getting ready to save the files...");
        save->createSaveController();
        EXPECT_EQ(save->getProgressPercent(), 0);
        EXPECT_EQ(save->getProgressText()->GetLabel(), "0%");
        ASSERT_TRUE(tickUntil([&] { return controller->getSaveThread() == nullptr; }));
        EXPECT_EQ(save->getProgressPercent(), 100);
        // The rest, on a fresh save page.
        for (size_t i = 0; i < model.getItemCount(); ++i) model.getItem(i)->setSelected(true);
        controller->showPage(pkCompleted);
        controller->showPage(pkSave);
    }
    EXPECT_EQ(controller->countUnsaved(), 0u);
}

// The image shrinks to its volume while the blank tail is searched: the
// blocks past its new end cannot be read, and the page says how many.
TEST_F(PageScanLongTest, AnImageThatShrinksWhileSearchedTellsItsUnreadableBlocks) {
    const uintmax_t volume = 50u << 20;  // the sample volume's size
    PageScan* page = scanIntoTheBlankTail();
    ASSERT_NE(page, nullptr) << "the scan ended before the image shrank";
    std::filesystem::resize_file(image, volume);
    ASSERT_TRUE(tickUntil([&] { return page->getScanController()->isCompleted(); }));
    EXPECT_GT(controller->getErrorBlockCount(), 0u);
    EXPECT_TRUE(page->getState().word.size() > 6 &&
                page->getState().word.compare(page->getState().word.size() - 6, 6, "Errors") == 0)
        << page->getState().word;
    const std::string text = page->getProgressLabel()->GetLabel().utf8_string();
    EXPECT_NE(text.find(std::to_string(controller->getErrorBlockCount()) + " blocks were not read"),
              std::string::npos)
        << text;
    // The areas given up, when the blocks past the end were, are told on a line of their own.
    const KXApp::UnreadableAreaTally areas = controller->getUnreadableAreas();
    EXPECT_EQ(page->getUnreadableAreasLabel()->IsShown(), areas.areas > 0);
    if (areas.areas > 0) {
        EXPECT_NE(page->getUnreadableAreasLabel()->GetLabel().utf8_string().find(" (" + std::to_string(areas.blocks) +
                                                                                 " blocks), "),
                  std::string::npos)
            << page->getUnreadableAreasLabel()->GetLabel();
    }
    if (controller->getScanResult()->getResultCode() != resOK) {
        EXPECT_EQ(controller->getMainWindow()->getPageNameLabel()->GetLabel(), "Search ended early");
    }
}

// The save folder on a 1 MiB tmpfs runs full: the page asks, No tries the
// same file again (and asks again), Cancel stops saving with the failed
// status in words; only whole files are left in the folder.
TEST_F(PageScanTest, FullSaveFolderAsksToRetryOrStop) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string small = environment.folder().path() + "/small";
    SmallMount mount(small);
    if (!mount.mounted()) GTEST_SKIP() << "could not mount a tmpfs on " << small;
    controller->setSaveDirectory(small);

    PageScan* page = scanToTheEnd();
    ASSERT_NE(page, nullptr);
    const size_t finds = controller->getScanResult()->getItemCount();

    controller->nextPage();
    auto* save = dynamic_cast<PageSave*>(controller->getPage());
    ASSERT_NE(save, nullptr);
    MessageAnswerer answerer({KXApp::PageHost::messageNo, KXApp::PageHost::messageCancel});
    save->createSaveController();
    ASSERT_TRUE(tickUntil([&] { return controller->getSaveThread() == nullptr; }));
    EXPECT_EQ(answerer.captions,
              (std::vector<std::string>{"The files cannot be saved there", "The files cannot be saved there"}));
    EXPECT_TRUE(save->isNextEnabled());
    EXPECT_FALSE(save->isBackEnabled());
    const wxString status = save->getStatusLabel()->GetLabel();
    EXPECT_TRUE(status.StartsWith("Saving stopped: There is not enough free space.")) << status;
    EXPECT_EQ(status.Find("(res"), wxNOT_FOUND) << status;
    EXPECT_EQ(controller->getMainWindow()->getPageNameLabel()->GetLabel(), "Saving stopped");

    const uint32_t saved = controller->getSaveSavedCount();
    EXPECT_LT(saved, finds);
    EXPECT_EQ(size_t(save->getFileList()->GetItemCount()), size_t(saved + controller->getSaveFailedCount()));
    // Every file in the folder is listed as saved, also those the thread
    // finished while the question was open; none is left behind in part.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(small))
        if (entry.is_regular_file()) ++files;
    EXPECT_EQ(files, size_t(saved));
}

}  // namespace
