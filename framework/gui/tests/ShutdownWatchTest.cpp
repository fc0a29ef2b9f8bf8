// A logout's signal while a modal dialog runs: the dialog's loop ends first,
// then the request is handled (closing the dialog's parent before would
// delete a dialog that still lives on the stack).
#include "gui/ShutdownWatch.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "framework/ShutdownSignal.h"
#include "testsupport/GuiSession.h"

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (steps.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        GuiSession::pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(steps, (std::vector<std::string>{"dialog ended", "request"}));
    frame->Destroy();
    GuiSession::pump();
}
