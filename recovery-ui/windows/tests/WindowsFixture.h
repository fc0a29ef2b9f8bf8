#pragma once
// A GUI controller started on one program's own definition and texts as the
// build places them, in a fresh HOME, with the desktop's opener replaced by a
// recorder; and a way to act inside a modal run.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/toplevel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/GUIController.h"
#include "platform/Shell.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ProgramEnvironment.h"

class RecordingShell : public Platform::Shell {
public:
    bool start(const std::string& target, const std::string&) override {
        targets.push_back(target);
        return true;
    }
    std::vector<std::string> targets;
};

class WindowsFixture {
public:
    // Fails the test (and returns false) when the program's files are missing.
    bool start(const std::string& program) {
        if (!GuiSession::start()) return false;
        environment = std::make_unique<ProgramEnvironment>();
        controller = std::make_unique<Application::GUIController>(
            program + ".OEM", std::string(KX_APPS_BINARY_DIR) + "/" + program + "/");
        previousShell = Platform::setShell(&shell);
        return true;
    }
    void stop() {
        Platform::setShell(previousShell);
        controller.reset();
        environment.reset();
        GuiSession::pump();
    }

    // Runs `action` once the modal loop that follows is running (the window is
    // shown); the action ends the loop.
    static void whenShown(wxWindow* window, std::function<void()> action) {
        window->CallAfter([action = std::move(action)] {
            for (int i = 0; i < 10; ++i) {
                wxYield();
                wxMilliSleep(10);
            }
            action();
        });
    }

    // The window as it shows on the screen, saved to the build folder. Waits
    // (up to two seconds) until the top of the window shows the windows'
    // background colour, #F5F8FB: a window just shown may not be drawn yet.
    static wxBitmap screenshot(wxWindow* window, const std::string& name) {
        window->Refresh();
        const wxRect area(window->GetScreenPosition(), window->GetSize());
        wxBitmap shot(area.width, area.height, 24);
        for (int attempt = 0; attempt < 100; ++attempt) {
            wxYield();
            wxMilliSleep(20);
            window->Update();
            shot = GuiSession::grabScreen(area);
            const unsigned corner = GuiSession::pixel(shot, 2, 2);
            if ((corner >> 16) > 0xE8 && ((corner >> 8) & 0xFF) > 0xE8 && (corner & 0xFF) > 0xE8) break;
        }
        EXPECT_TRUE(shot.SaveFile(std::string(KX_BUILD_DIR) + "/" + name, wxBITMAP_TYPE_PNG));
        return shot;
    }

    std::unique_ptr<ProgramEnvironment> environment;
    std::unique_ptr<Application::GUIController> controller;
    RecordingShell shell;
    Platform::Shell* previousShell = nullptr;
};
