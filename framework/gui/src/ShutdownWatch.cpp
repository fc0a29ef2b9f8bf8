#include "gui/ShutdownWatch.h"

#include <utility>

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "framework/ShutdownSignal.h"

namespace Application {

ShutdownWatch::ShutdownWatch(std::function<void()> onRequest) : m_onRequest(std::move(onRequest)) {
    m_modal.Register();
    Start(100, wxTIMER_CONTINUOUS);
}

ShutdownWatch::~ShutdownWatch() {
    Stop();
}

int ShutdownWatch::ModalDialogs::Enter(wxDialog* dialog) {
    running.push_back(dialog);
    return wxID_NONE;
}

void ShutdownWatch::ModalDialogs::Exit(wxDialog* dialog) {
    for (auto it = running.end(); it != running.begin();) {
        if (*--it == dialog) {
            running.erase(it);
            break;
        }
    }
}

void ShutdownWatch::Notify() {
    if (!m_pending) m_pending = takeShutdownRequest();
    if (!m_pending) return;
    // A modal dialog lives in a frame of the stack below: closing its parent
    // now would delete it there. Only the innermost loop can end: one ended
    // under another that still runs is marked as not modal but goes on
    // running, and its dialog (on the stack) would be deleted with its parent.
    // So the innermost ends first, the next one once its ShowModal returned.
    if (!m_modal.running.empty()) {
        wxDialog* innermost = m_modal.running.back();
        if (innermost->IsModal()) innermost->EndModal(wxID_CANCEL);
        return;
    }
    // A dialog shown before the watch existed.
    wxDialog* modal = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog != nullptr && dialog->IsModal()) modal = dialog;
    }
    if (modal != nullptr) {
        modal->EndModal(wxID_CANCEL);
        return;
    }
    m_pending = false;
    if (m_onRequest) m_onRequest();
}

}  // namespace Application
