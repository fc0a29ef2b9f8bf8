// The Scan and Save pages in this process under Xvfb, with the shipped
// definition and texts, over the forensics-samples vfat image: Pause and
// Resume pressed on the page hold and release the scan and switch buttons and
// text; Back after the scan asks, and No keeps the finds and the page; the
// Save page saves them all and offers Next only at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/listctrl.h>

#include "ControllerTeardown.h"
#include "ShippedProgram.h"
#include "recovery-app/ScanController.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanThread.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/PageSave.h"
#include "recovery-ui/PageScan.h"
#include "recovery-ui/WindowMain.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"
#include "uiwindows/MessageWindow.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

using namespace KXUI;

namespace {

const std::string samples = "/usr/share/forensics-samples";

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

    static void click(wxWindow* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }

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

    ProgramEnvironment environment;
    std::string image;
    std::unique_ptr<KXController> controller;
};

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
    EXPECT_EQ(save->getProgressPercent(), 100);
    EXPECT_EQ(controller->getSaveSavedCount(), finds);
    EXPECT_TRUE(save->getStatusLabel()->GetLabel().StartsWith("Done")) << save->getStatusLabel()->GetLabel();
}

}  // namespace
