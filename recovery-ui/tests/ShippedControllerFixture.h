#pragma once
// In-process tests of the recovery program's controller over a copy of the
// shipped definition and texts in a fresh folder. A fatal error throws instead
// of showing its box; TearDown ends the program as closeController does.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "ControllerTeardown.h"
#include "ShippedProgram.h"
#include "recovery-ui/KXController.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ProgramEnvironment.h"

class ShippedControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        if (!std::filesystem::exists(ShippedProgram::folder() / "KX5.OEM")) GTEST_SKIP() << "KX5.OEM not built";
        ShippedProgram::copyTo(base(), false);
        prepare();
        if (HasFatalFailure()) return;
        previousPresenter = Application::GUIController::setFatalErrorPresenter(
            [](const wxString& text, const wxString&) { throw std::runtime_error(text.utf8_string()); });
        controller = std::make_unique<KXUI::KXController>("KX5.OEM", base().string() + "/");
        GuiSession::pump();
    }
    void TearDown() override {
        closeController(controller);
        Application::GUIController::setFatalErrorPresenter(previousPresenter);
    }

    // Changes the copy in base() before the program starts.
    virtual void prepare() {}

    std::filesystem::path base() const { return environment.folder().path() + "/base"; }

    ProgramEnvironment environment;
    std::unique_ptr<KXUI::KXController> controller;
    Application::GUIController::FatalErrorPresenter previousPresenter;
};
