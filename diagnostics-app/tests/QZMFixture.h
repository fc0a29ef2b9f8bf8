#pragma once
// A started card controller on the program's own definition and texts as the
// build places them, in fresh HOME and XDG folders, over a device manager the
// test chooses; and the main window over it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/utils.h>

#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/QZMMain.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

class QZMFixture : public ::testing::Test {
protected:
    // False (the test skips) without a display.
    bool startProgram(QZMController::DeviceManagerFactory devices) {
        if (!GuiSession::start()) return false;
        environment = std::make_unique<ProgramEnvironment>();
        controller = std::make_unique<QZMController>("QZM.OEM", std::string(KX_APPS_BINARY_DIR) + "/QZM/",
                                                     std::move(devices));
        controller->start();
        main = new QZMMain("QZMMain", wxSize(800, 560));
        main->Show();
        pumpUntil([this] { return !main->isRescanRequested(); });
        return true;
    }
    void TearDown() override {
        if (main != nullptr) {
            OperationManager& manager = controller->getOperationManager();
            if (manager.hasWorker()) manager.cancel();
            while (manager.hasWorker()) manager.update();
            main->Destroy();
            GuiSession::pump();
        }
        controller.reset();
        environment.reset();
    }

    // Runs the toolkit (timer, idle, paint) until `done` or about `seconds`.
    static bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
        for (int i = 0; i < seconds * 100; ++i) {
            if (done()) return true;
            wxYield();
            if (wxTheApp) wxTheApp->ProcessIdle();
            wxMilliSleep(10);
        }
        return done();
    }

    void click(QZMMain::Command command) {
        wxCommandEvent event(wxEVT_BUTTON, main->getButton(command)->GetId());
        event.SetEventObject(main->getButton(command));
        main->getButton(command)->GetEventHandler()->ProcessEvent(event);
    }

    // The window as the screen shows it, saved to the build folder.
    static void screenshot(wxWindow* window, const std::string& name) {
        window->Raise();
        window->Refresh();
        for (int i = 0; i < 30; ++i) {
            wxYield();
            if (wxTheApp) wxTheApp->ProcessIdle();
            wxMilliSleep(10);
        }
        window->Update();
        const wxRect area(window->GetScreenPosition(), window->GetSize());
        const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                                 std::to_string(area.x) + "+" + std::to_string(area.y);
        EXPECT_EQ(ShellCommand::run("import -window root -crop " + crop + " +repage " +
                                    ShellCommand::quote(std::string(KX_BUILD_DIR) + "/" + name))
                      .exitCode,
                  0);
    }

    std::unique_ptr<ProgramEnvironment> environment;
    std::unique_ptr<QZMController> controller;
    QZMMain* main = nullptr;
};
