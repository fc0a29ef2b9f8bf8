#include "gui/ShutdownWatch.h"

#include <utility>

#include <wx/dialog.h>
#include <wx/toplevel.h>

#include "framework/ShutdownSignal.h"

namespace Application {

ShutdownWatch::ShutdownWatch(std::function<void()> onRequest) : m_onRequest(std::move(onRequest)) {
    Start(100, wxTIMER_CONTINUOUS);
}

ShutdownWatch::~ShutdownWatch() {
    Stop();
}

void ShutdownWatch::Notify() {
    if (!m_pending) m_pending = takeShutdownRequest();
    if (!m_pending) return;
    // A modal dialog lives in a frame of the stack below: closing its parent
    // now would delete it there. Its loop ends first, the request follows.
    bool modal = false;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog == nullptr || !dialog->IsModal()) continue;
        dialog->EndModal(wxID_CANCEL);
        modal = true;
    }
    if (modal) return;
    m_pending = false;
    if (m_onRequest) m_onRequest();
}

}  // namespace Application
