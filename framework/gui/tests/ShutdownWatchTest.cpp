// A logout's signal while a modal dialog runs: the dialog's loop ends first,
// then the request is handled (closing the dialog's parent before would
// delete a dialog that still lives on the stack).
#include "gui/ShutdownWatch.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "framework/ShutdownSignal.h"
#include "testsupport/GuiSession.h"

namespace {

// Runs the event loop until `count` steps are recorded, 5 s at most.
void pumpUntilSteps(const std::vector<std::string>& steps, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (steps.size() < count && std::chrono::steady_clock::now() < deadline) {
        GuiSession::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

TEST(ShutdownWatchTest, ModalDialogEndsBeforeTheRequestIsHandled) {
    KX_REQUIRE_GUI();
    Application::installShutdownSignals();
    while (Application::takeShutdownRequest()) {
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "parent");
    frame->Show();
    std::vector<std::string> steps;
    wxDialog* open = nullptr;
    Application::ShutdownWatch watch([&] {
        steps.push_back("request");
        // Handled too early, the request would find the dialog still running.
        if (open != nullptr && open->IsModal()) open->EndModal(wxID_OK);
    });
    int result = 0;
    {
        wxDialog dialog(frame, wxID_ANY, "modal");
        open = &dialog;
        dialog.CallAfter([] { std::raise(SIGTERM); });
        result = dialog.ShowModal();
        open = nullptr;
        steps.push_back("dialog ended");
    }
    pumpUntilSteps(steps, 2);
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(steps, (std::vector<std::string>{"dialog ended", "request"}));
    frame->Destroy();
    GuiSession::pump();
}

// A box over a wizard, both modal and both on the stack, and a request that
// destroys the wizard's parent as a program's main window closing does: the
// innermost loop ends first, then the one under it, and the request comes
// last (sooner, the parent would delete the wizard still running on the stack).
TEST(ShutdownWatchTest, NestedModalDialogsEndInnermostFirst) {
    KX_REQUIRE_GUI();
    Application::installShutdownSignals();
    while (Application::takeShutdownRequest()) {
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "parent");
    frame->Show();
    std::vector<std::string> steps;
    bool wizardRuns = false;
    Application::ShutdownWatch watch([&] {
        if (wizardRuns) {
            // Too early: the wizard's loop is left to end here, so that the
            // failure shows instead of a hang or a crash.
            steps.push_back("request while the wizard runs");
            wxEventLoopBase::GetActive()->ScheduleExit(wxID_CANCEL);
            return;
        }
        steps.push_back("request");
        frame->Destroy();
    });
    int wizardResult = 0;
    int boxResult = 0;
    {
        wxDialog wizard(frame, wxID_ANY, "wizard");
        wizard.CallAfter([&] {
            wxDialog box(&wizard, wxID_ANY, "box");
            box.CallAfter([] { std::raise(SIGTERM); });
            boxResult = box.ShowModal();
            steps.push_back("box ended");
        });
        wizardRuns = true;
        wizardResult = wizard.ShowModal();
        wizardRuns = false;
        steps.push_back("wizard ended");
    }
    pumpUntilSteps(steps, 3);
    EXPECT_EQ(boxResult, wxID_CANCEL);
    EXPECT_EQ(wizardResult, wxID_CANCEL);
    EXPECT_EQ(steps, (std::vector<std::string>{"box ended", "wizard ended", "request"}));
    if (steps.back() != "request") frame->Destroy();
    GuiSession::pump();
}
