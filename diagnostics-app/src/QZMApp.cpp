/*
 * Starts the program, owns its controller and turns uncaught exceptions into a reported end.
 * OnInit builds the controller first, then the main window with its report and wizard launchers.
 * Exceptions from there or from the event loop end up in fail, which doesn't return.
 */
#include "diagnosticsapp/QZMApp.h"

#include <cstdlib>
#include <exception>
#include <iostream>

#include <wx/image.h>

#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/QZMMain.h"
#include "diagnosticsapp/QZMReport.h"
#include "diagnosticsapp/QZMWizard.h"
#include "framework/ShutdownSignal.h"
#include "framework/TranslationVariables.h"
#include "gui/ToolkitAsserts.h"

QZMApp::QZMApp() = default;

QZMApp::~QZMApp() = default;

bool QZMApp::OnInit() {
    // A failed toolkit check is logged: a box would hold the program, and a
    // logout, until answered.
    Application::logToolkitAsserts();
    // The lookup avoids registering a second handler for a format; wxImage takes ownership of the
    // new one.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
    Application::installShutdownSignals();
    // A fatal failure of the framework's start-up ends the process in here.
    m_controller = std::make_unique<QZMController>();
    try {
        m_controller->start();
        auto* main = new QZMMain("QZMMain", wxSize(800, 560));
        main->setReportLauncher(std::make_unique<QZMReportLauncher>());
        main->setWizardLauncher(std::make_unique<QZMWizardLauncher>());
        main->Show();
        SetTopWindow(main);
    } catch (const std::exception& error) {
        fail(error.what());
    }
    return true;
}

int QZMApp::OnExit() {
    // The controller's destructor cancels the run and releases the devices, so it is run before
    // the toolkit's own clean-up.
    m_controller.reset();
    return wxApp::OnExit();
}

int QZMApp::FilterEvent(wxEvent& event) {
    // Events can arrive before the controller exists or after it is gone; -1 tells wxWidgets to
    // process them as usual.
    return m_controller ? m_controller->filterKeyEvent(event) : -1;
}

bool QZMApp::OnExceptionInMainLoop() {
    try {
        // Rethrows the exception being handled to learn its type, so this must be called from
        // inside a catch block. No value is returned, as both handlers end the process through
        // fail.
        throw;
    } catch (const std::exception& error) {
        fail(error.what());
    } catch (...) {
        fail("unknown error");
    }
}

void QZMApp::OnUnhandledException() {
    OnExceptionInMainLoop();
}

void QZMApp::fail(const std::string& reason) {
    if (m_controller) {
        Translation::Variables variables;
        Translation::setVariableValue(variables, "Reason", reason);
        m_controller->fatalError("QZM could not go on: " + reason, "Definition", variables);
    }
    // Reached without a controller, or if fatalError returns; the process ends with status 1
    // either way.
    std::cerr << "QZM could not go on: " << reason << std::endl;
    std::exit(1);
}
