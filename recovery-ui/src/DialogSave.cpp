/*
 * Shows the progress of a device copy in a modal dialog and tells the user how it ended. run()
 * fills in the texts, starts the job and a 100 ms timer and then blocks in ShowModal(). Each tick
 * moves the gauge, and the tick that finds the job ended collects the result, shows a message,
 * sets m_done and closes the dialog. Until m_done is set, onClose() does not end the modal loop,
 * so cancelling merely asks the job to stop and leaves the rest to the timer.
 */
#include "recovery-ui/DialogSave.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/sizer.h>

#include "UiText.h"
#include "gui/OwnerPlacement.h"
#include "recovery-ui/DeviceChoice.h"
#include "recovery-ui/DeviceImageJob.h"
#include "recovery-ui/KXController.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace KXUI {

namespace {
constexpr wxWindowID kSaveDialogId = 10061;
constexpr wxWindowID kGaugeId = 10062;
constexpr wxWindowID kSaveCancelId = 10063;
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(DialogSave, wxDialog);

wxBEGIN_EVENT_TABLE(DialogSave, wxDialog)
    EVT_CLOSE(DialogSave::onClose)
    EVT_BUTTON(kSaveCancelId, DialogSave::onCancel)
wxEND_EVENT_TABLE()

DialogSave::DialogSave() : m_timer(this) {}

DialogSave::DialogSave(wxWindow* parent, const wxString& title, const wxSize& size) : m_timer(this) {
    Create(parent, kSaveDialogId, title, wxDefaultPosition, size, wxCAPTION | wxTAB_TRAVERSAL, "dialog");
    createControls();
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

DialogSave::~DialogSave() {
    // The child windows are destroyed after this body, in the base class, so the skin lets go of
    // the button while the button still exists.
    m_timer.Stop();
    m_cancelSkin.attachTo(nullptr);
}

void DialogSave::createControls() {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    SetSizer(outer);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 0, wxEXPAND | wxALL, 5);
    auto* headerRow = new wxBoxSizer(wxHORIZONTAL);
    inner->Add(headerRow, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    m_header = new WXUtils::TransparentText(this, "Static text");
    headerRow->Add(m_header, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_gauge = new wxGauge(this, kGaugeId, 100, wxDefaultPosition, wxSize(400, -1), wxGA_HORIZONTAL);
    m_gauge->SetValue(0);
    inner->Add(m_gauge, 0, wxEXPAND | wxALL, 5);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    inner->Add(buttonRow, 0, wxALIGN_RIGHT, 5);
    auto* buttonColumn = new wxBoxSizer(wxVERTICAL);
    buttonRow->Add(buttonColumn, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_cancelButton = new WXUtils::TransparentButton(this, kSaveCancelId);
    buttonColumn->Add(m_cancelButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_cancelLabel = new WXUtils::TransparentText(this, "Static text");
    buttonColumn->Add(m_cancelLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

bool DialogSave::run(const std::string& path) {
    // Both flags are reset for each run: m_done lets the dialog close, m_saved is what the caller
    // gets back.
    m_done = false;
    m_saved = false;
    KXController* controller = KXController::get();
    if (controller == nullptr) return false;
    const KX::Source* source = DeviceChoice(*controller).selectedSource();
    Translation::Variables variables;
    Translation::setVariable("Filename", variables, path);
    if (source == nullptr) {
        // A rescan removed the device while the file was being chosen.
        controller->showMessage(Application::Controller::getController()->translate("PageDevice.SourceGoneMessage", variables),
                                Application::Controller::getController()->translate("PageDevice.SourceGoneTitle", variables), 0x4, GetParent());
        return false;
    }
    applyStyle(this, "Main");
    applyStyle(m_header, "GenericText");
    applyStyle(m_cancelLabel, "ButtonLabel");
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/DialogSave/ButtonCancel"), m_cancelSkin);
    m_cancelSkin.attachTo(m_cancelButton);
    m_cancelLabel->SetLabel(tr("DialogSave.LabelCancel"));
    SetTitle(tr("DialogSave.Title"));
    controller->exportDeviceProperties(variables, source);
    m_header->SetLabel(tr("DialogSave.LabelHeader", variables));
    // Layout() and Fit() size the dialog from its controls, so the texts are set and measured
    // first. The 400 matches the width of the gauge.
    m_header->measureText(400);
    Layout();
    Fit();
    // Whole and over the main window once the window manager has framed it.
    Application::keepCentredOnParent(*this, GetClientSize());

    m_job = std::make_unique<DeviceImageJob>(*source, path);
    // The result is not looked at here: a job that failed to start counts as ended, so the first
    // tick reports it as a failure with resInternalError.
    m_job->start();
    Bind(wxEVT_TIMER, &DialogSave::onTimer, this, m_timer.GetId());
    m_timer.Start(100);
    ShowModal();
    // After a normal end onTimer() has already called this and the kept result comes back at once.
    // If the modal loop ended otherwise, it waits here for the thread before the job is released.
    m_job->finish();
    m_job.reset();
    return m_saved;
}

void DialogSave::onTimer(wxTimerEvent&) {
    if (!m_job) return;
    m_gauge->SetValue(m_job->getProgress());
    if (!m_job->hasEnded()) return;
    // The message below runs its own event loop. Without stopping the ticks first, another one
    // could find the ended job and show a second message.
    Unbind(wxEVT_TIMER, &DialogSave::onTimer, this, m_timer.GetId());
    m_timer.Stop();
    const ResultCode result = m_job->finish();
    KXController* controller = KXController::get();
    Translation::Variables variables;
    // Read after finish(), because a failed image has been renamed by then and the message has to
    // name the file as it is now.
    Translation::setVariable("Filename", variables, m_job->getImagePath());
    if (controller != nullptr) {
        if (const KX::Source* source = DeviceChoice(*controller).selectedSource())
            controller->exportDeviceProperties(variables, source);
        m_saved = result == resOK;
        const std::string kind = m_saved ? "Completed" : "Failed";
        if (!m_saved) variables.assign("Reason", controller->getResultText(result));
        controller->showMessage(Application::Controller::getController()->translate("DialogSave.Save" + kind + "Message", variables),
                                Application::Controller::getController()->translate("DialogSave.Save" + kind + "Title", variables), 0x4, this);
    }
    // Set before Close(), since onClose() would veto the close otherwise.
    m_done = true;
    Close(false);
}

void DialogSave::onCancel(wxCommandEvent&) {
    if (m_job) m_job->cancel();
    // One request is enough. The dialog stays open until a tick sees that the thread has stopped.
    m_cancelButton->Disable();
}

void DialogSave::onClose(wxCloseEvent& event) {
    if (m_done) {
        EndModal(wxID_OK);
        return;
    }
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    // A close nobody may refuse (logout): the copy stops, its end is reported
    // as a cancel and the dialog closes then.
    if (m_job) m_job->cancel();
    m_cancelButton->Disable();
}

}  // namespace KXUI
