// The recovery program: the toolkit's application object and its entry.
#include <exception>
#include <memory>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>

#include "devices/WaitingReads.h"
#include "framework/OEMError.h"
#include "framework/TranslationVariables.h"
#include "recovery-ui/KXController.h"
#include "framework/ShutdownSignal.h"
#include "gui/ProcessEnd.h"
#include "gui/ToolkitAsserts.h"

class KX5App : public wxApp {
public:
    bool OnInit() override {
        // A failed toolkit check is logged, never shown in a box that holds the program.
        Application::logToolkitAsserts();
        wxLog::SetLogLevel(wxLOG_Info);
        // Without the handlers the skin's PNG bitmaps (the splash first) stay empty.
        wxInitAllImageHandlers();
        Application::installShutdownSignals();
        m_controller = std::make_unique<KXUI::KXController>("KX5.OEM");
        return true;
    }

    // Key sequences registered with the controller deliver their commands.
    int FilterEvent(wxEvent& event) override {
        return m_controller ? m_controller->filterKeyEvent(event) : -1;
    }

    int OnExit() override {
        m_controller.reset();
        return wxApp::OnExit();
    }

    // A definition value missing while a window is built, or any other
    // failure escaping a handler, ends the program with its message.
    bool OnExceptionInMainLoop() override {
        std::string what = "unknown failure";
        try {
            throw;
        } catch (const OEM::OEMError& error) {
            what = std::string("The program's definition is incomplete: ") + error.what();
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
        if (KXUI::KXController* controller = KXUI::KXController::get()) {
            Translation::Variables variables;
            Translation::setVariable("Detail", variables, what);
            controller->fatalError(what, "DefinitionIncomplete", variables);
        }
        return false;
    }

private:
    std::unique_ptr<KXUI::KXController> m_controller;
};

wxIMPLEMENT_APP_NO_MAIN(KX5App);

int main(int argc, char** argv) {
    const int code = wxEntry(argc, argv);
    // A probe of a card that stopped answering may still wait in the system:
    // it must not keep the windows on screen.
    if (Devices::readsStillWaiting()) Application::endLeavingWaitingReads(code);
    return code;
}
